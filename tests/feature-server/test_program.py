"""The program's life: it announces its address, stops with exit 0 on SIGINT
and SIGTERM, and refuses bad arguments, configuration and data with exit 2."""
import http.client
import os
import signal
import subprocess
import tempfile
import unittest

import serverharness
from serverharness import Server


class ProgramTest(unittest.TestCase):
    def test_stops_with_status_0_on_sigint_and_sigterm(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig.name):
                server = Server().__enter__()
                # With a keep-alive connection open and idle.
                connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
                status, _, _ = server.get("/conformance", connection)
                self.assertEqual(status, 200)
                self.assertEqual(server.stop(sig), 0)
                connection.close()

    def test_refuses_bad_arguments_with_status_2(self):
        with tempfile.TemporaryDirectory() as scratch:
            def write(name, text):
                path = os.path.join(scratch, name)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                return path

            no_crs84 = write("no-crs84.xml",
                             "<CrsConfiguration><CRS>EPSG:25832</CRS></CrsConfiguration>")
            broken = write("broken.geojson", '{"type": "FeatureCollection", "features": [')
            not_lonlat = write("far.geojson", '{"type": "FeatureCollection", "features": [{"type":'
                               ' "Feature", "geometry": {"type": "Point", "coordinates": [8, 95]},'
                               ' "properties": {}}]}')
            base = ["--config", serverharness.CONFIG, "--proj-dir", serverharness.PROJ_DIR]
            cases = [
                ("no arguments", [], "--data"),
                ("no data", base, "--data"),
                ("unknown option", base + ["--data", serverharness.DATA, "--verbose", "1"],
                 "unknown option"),
                ("port out of range", base + ["--data", serverharness.DATA, "--port", "70000"],
                 "--port"),
                ("no threads", base + ["--data", serverharness.DATA, "--threads", "0"],
                 "--threads"),
                ("missing configuration",
                 ["--config", "/nonexistent.xml", "--proj-dir", serverharness.PROJ_DIR, "--data",
                  serverharness.DATA], "/nonexistent.xml"),
                ("missing PROJ directory",
                 ["--config", serverharness.CONFIG, "--proj-dir", "/nonexistent/proj", "--data",
                  serverharness.DATA], "/nonexistent/proj"),
                ("configuration without CRS84",
                 ["--config", no_crs84, "--proj-dir", serverharness.PROJ_DIR, "--data",
                  serverharness.DATA], "CRS84"),
                ("unreadable data", base + ["--data", broken], "broken.geojson"),
                ("a latitude beyond 90", base + ["--data", not_lonlat], "far.geojson"),
                ("the same collection twice",
                 base + ["--data", serverharness.DATA, "--data", serverharness.DATA], "cities"),
            ]
            for name, args, message in cases:
                with self.subTest(name):
                    run = subprocess.run([serverharness.PROGRAM, *args, "--port", "0"],
                                         capture_output=True, text=True, timeout=30)
                    self.assertEqual(run.returncode, 2, run.stderr)
                    self.assertEqual(run.stdout, "")
                    self.assertIn(message, run.stderr)


if __name__ == "__main__":
    unittest.main()
