"""16 keep-alive clients with 200 requests each in mixed CRSs, all at once:
no request fails and every answer is the one the same request gets alone."""
import os
import sys
import unittest

from serverharness import Server

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import feature_server_load  # noqa: E402

CLIENTS = 16
REQUESTS = 200


class LoadTest(unittest.TestCase):
    def test_concurrent_answers_equal_the_single_ones(self):
        with Server("--threads", str(CLIENTS)) as server:
            paths = feature_server_load.paths()
            alone = {}
            for path in paths:
                status, _, body = server.get(path)
                self.assertEqual(status, 200, (path, body))
                alone[path] = body.encode("utf-8")
            wall, latencies, failures, bodies = feature_server_load.run_clients(
                "127.0.0.1", server.port, CLIENTS, paths, requests=REQUESTS, keep_bodies=True)
            self.assertEqual(failures, [])
            self.assertEqual(len(bodies), CLIENTS * REQUESTS)
            differing = [path for path, body in bodies if body != alone[path]]
            self.assertEqual(differing, [])
            print(f"{len(latencies)} requests in {wall:.2f} s", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
