"""Starts terravex-feature-server for a test and talks to it on loopback.

The environment names the program and its inputs (set by CTest):
FEATURE_SERVER, FEATURE_SERVER_CONFIG, FEATURE_SERVER_PROJ_DIR and
FEATURE_SERVER_DATA.
"""
import http.client
import json
import os
import re
import select
import signal
import subprocess
import time
import unittest
import urllib.parse

PROGRAM = os.environ.get("FEATURE_SERVER", "")
CONFIG = os.environ.get("FEATURE_SERVER_CONFIG", "")
PROJ_DIR = os.environ.get("FEATURE_SERVER_PROJ_DIR", "")
DATA = os.environ.get("FEATURE_SERVER_DATA", "")

E = "http://www.opengis.net/def/crs/EPSG/0/"
CRS84 = "http://www.opengis.net/def/crs/OGC/1.3/CRS84"
CRS84_URN = "urn:ogc:def:crs:OGC:1.3:CRS84"
START_SECONDS = 30


class Server:
    """The server on a free port of 127.0.0.1, as a context manager; on exit
    it is stopped with SIGTERM and must end with status 0."""

    def __init__(self, *extra, config=None, data=None):
        self.args = [PROGRAM, "--config", config or CONFIG, "--proj-dir", PROJ_DIR,
                     "--data", data or DATA, "--host", "127.0.0.1", "--port", "0", *extra]
        self.process = None
        self.url = None
        self.status = None

    def __enter__(self):
        self.process = subprocess.Popen(self.args, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + START_SECONDS
        line = ""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.5)
            if ready:
                line = self.process.stdout.readline()
                break
            if self.process.poll() is not None:
                break
        match = re.fullmatch(r"listening on (http://127\.0\.0\.1:(\d+)/)\n", line)
        if not match:
            self.process.kill()
            _, err = self.process.communicate(timeout=10)
            raise AssertionError(f"the server did not start: {line!r} {err!r}")
        self.url = match.group(1)
        self.port = int(match.group(2))
        return self

    def __exit__(self, kind, value, trace):
        self.stop()
        return False

    def stop(self, sig=signal.SIGTERM):
        if self.status is not None:
            return self.status
        self.process.send_signal(sig)
        try:
            self.process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise AssertionError("the server did not stop within 20 s")
        self.status = self.process.returncode
        if self.status != 0:
            raise AssertionError(f"the server ended with status {self.status}")
        return self.status

    def get(self, path, connection=None):
        """GET path (with its query, sent as written): status, headers (names
        lower-cased) and body as text."""
        own = connection is None
        if own:
            connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        try:
            connection.request("GET", path)
            response = connection.getresponse()
            body = response.read().decode("utf-8")
            headers = {k.lower(): v for k, v in response.getheaders()}
            return response.status, headers, body
        finally:
            if own:
                connection.close()

    def get_json(self, path):
        status, headers, body = self.get(path)
        return status, headers, json.loads(body)


class ServerTestCase(unittest.TestCase):
    """Test cases sharing one server, started once for the class."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()


def query(**params):
    """A query string with every value percent-encoded; names with "_" are
    sent with "-" (bbox_crs -> bbox-crs)."""
    return urllib.parse.urlencode({k.replace("_", "-"): v for k, v in params.items()})


def read_cities():
    with open(DATA, encoding="utf-8") as f:
        return json.load(f)["features"]


def proj_string(code):
    """The PROJ string of code in the server's PROJ directory."""
    with open(os.path.join(PROJ_DIR, "epsg"), encoding="utf-8") as f:
        for line in f:
            match = re.match(r"<%d>\s*(.*?)\s*<>" % code, line)
            if match:
                return match.group(1)
    raise AssertionError(f"no definition of {code} in {PROJ_DIR}")


def cs2cs(points, code, inverse=False):
    """cs2cs's answer for (longitude, latitude) points in the definition of
    code the server uses (easting, northing out), or with inverse from
    (easting, northing) to (longitude, latitude)."""
    source, target = proj_string(4326), proj_string(code)
    if inverse:
        source, target = target, source
    text = "".join(f"{x!r} {y!r}\n" for x, y in points)
    run = subprocess.run(["cs2cs", "-f", "%.10f", *source.split(), "+to", *target.split()],
                         input=text, capture_output=True, text=True, timeout=30, check=True)
    result = []
    for line in run.stdout.splitlines():
        fields = line.split()
        result.append((float(fields[0]), float(fields[1])))
    return result
