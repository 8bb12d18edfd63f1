"""Real clients against the server: GDAL's OGC API Features and WFS drivers
(ogrinfo, ogr2ogr) and OWSLib. The servers' own answers are the reference
for what the clients must read."""
import csv
import io
import os
import re
import subprocess
import unittest
import xml.etree.ElementTree as ET

from serverharness import CRS84_URN, E, ServerTestCase, query, read_cities

NAMES = [f["properties"]["name"] for f in read_cities()]
GML = {"gml": "http://www.opengis.net/gml/3.2", "wfs": "http://www.opengis.net/wfs/2.0"}


def gdal_environment():
    env = dict(os.environ)
    for proxy in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                  "all_proxy"):
        env.pop(proxy, None)
    env.update({"no_proxy": "*", "NO_PROXY": "*", "GDAL_HTTP_TIMEOUT": "20",
                "GDAL_HTTP_MAX_RETRY": "0", "GML_DOWNLOAD_SCHEMA": "NO",
                "CPL_DEBUG": "OFF"})
    return env


def run_gdal(*args):
    run = subprocess.run(args, capture_output=True, text=True, timeout=60, env=gdal_environment())
    return run.returncode, run.stdout, run.stderr


def ogrinfo_points(text):
    """The POINT (x y) of each feature ogrinfo printed."""
    return [(float(x), float(y)) for x, y in re.findall(r"POINT \(([-\d.e]+) ([-\d.e]+)\)", text)]


class ClientsTest(ServerTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.base = cls.server.url.rstrip("/")

    def served(self, crs=None):
        """The server's own coordinates of every city in crs."""
        params = {"limit": 100, **({"crs": crs} if crs else {})}
        status, _, body = self.server.get_json("/collections/cities/items?" + query(**params))
        self.assertEqual(status, 200, body)
        return [tuple(f["geometry"]["coordinates"]) for f in body["features"]]

    def test_ogrinfo_reads_ogc_api_features(self):
        cases = [("CRS84", f"OAPIF:{self.base}", None),
                 ("4326 latitude first, as served", f"OAPIF:{self.base}?crs={E}4326", E + "4326")]
        for name, source, crs in cases:
            with self.subTest(name):
                status, out, err = run_gdal("ogrinfo", "-ro", "-al", "-q", source)
                self.assertEqual(status, 0, err)
                self.assertNotIn("ERROR", err)
                self.assertEqual(ogrinfo_points(out), self.served(crs))
                self.assertEqual(re.findall(r"name \(String\) = (.*)", out), NAMES)

    def test_ogrinfo_reports_a_refused_crs(self):
        # ogrinfo ends with 0 on an HTTP error; its stderr tells.
        _, _, err = run_gdal("ogrinfo", "-ro", "-al", "-q", f"OAPIF:{self.base}?crs={E}27700")
        self.assertIn("400", err)
        self.assertIn("InvalidParameterValue", err)

    def test_ogr2ogr_to_25832_agrees_with_the_server_within_1_mm(self):
        status, out, err = run_gdal("ogr2ogr", "-f", "CSV", "/vsistdout/", f"OAPIF:{self.base}",
                                    "-t_srs", "EPSG:25832", "-lco", "GEOMETRY=AS_XY")
        self.assertEqual(status, 0, err)
        self.assertNotIn("ERROR", err)
        rows = list(csv.DictReader(io.StringIO(out)))
        self.assertEqual([r["name"] for r in rows], NAMES)
        for row, (x, y) in zip(rows, self.served(E + "25832")):
            with self.subTest(row["name"]):
                self.assertLess(abs(float(row["X"]) - x), 0.001)
                self.assertLess(abs(float(row["Y"]) - y), 0.001)

    def test_ogrinfo_reads_wfs_with_srsname(self):
        status, out, err = run_gdal(
            "ogrinfo", "-ro", "-al", "-q", f"WFS:{self.base}/wfs?SRSNAME=urn:ogc:def:crs:EPSG::25832")
        self.assertEqual(status, 0, err)
        self.assertNotIn("ERROR", err)
        self.assertEqual(ogrinfo_points(out), self.served(E + "25832"))
        self.assertEqual(re.findall(r"name \(String\) = (.*)", out), NAMES)

    def test_owslib_collection_items_with_crs_and_bbox_crs(self):
        from owslib.ogcapi.features import Features
        api = Features(self.base + "/")
        self.assertIn("cities", [c["id"] for c in api.collections()["collections"]])
        frankfurt_utm = self.served(E + "25832")[0]
        x, y = frankfurt_utm
        cases = [
            ("25832 both", E + "25832", [x - 5000, y - 5000, x + 5000, y + 5000], E + "25832",
             [frankfurt_utm]),
            ("4326 out, box in 4326", E + "4326", [50, 8, 51, 9], E + "4326",
             [self.served(E + "4326")[0]]),
            ("3857 out, box in CRS84", E + "3857", [8, 50, 9, 51], None,
             [self.served(E + "3857")[0]]),
        ]
        for name, crs, bbox, bbox_crs, expected in cases:
            with self.subTest(name):
                # OWSLib sends keyword arguments as they are named.
                extra = {"bbox-crs": bbox_crs} if bbox_crs else {}
                items = api.collection_items("cities", crs=crs, bbox=bbox, **extra)
                self.assertEqual([tuple(f["geometry"]["coordinates"]) for f in items["features"]],
                                 expected)

    def test_owslib_wfs_getfeature(self):
        from owslib.wfs import WebFeatureService
        wfs = WebFeatureService(self.base + "/wfs", version="2.0.0")
        self.assertEqual(list(wfs.contents), ["tvx:cities"])
        crs_options = [c.getcodeurn() for c in wfs.contents["tvx:cities"].crsOptions]
        self.assertEqual(crs_options[0], CRS84_URN)
        self.assertIn("urn:ogc:def:crs:EPSG::25832", crs_options)
        frankfurt = self.served()[0]
        x, y = self.served(E + "25832")[0]
        cases = [
            # OWSLib writes a latitude-first URN's box latitude first.
            ("box in 4326", (8, 50, 9, 51, "urn:ogc:def:crs:EPSG::4326")),
            ("box in 25832", (x - 5000, y - 5000, x + 5000, y + 5000, "urn:ogc:def:crs:EPSG::25832")),
            ("box in CRS84", (8, 50, 9, 51, CRS84_URN)),
        ]
        for name, bbox in cases:
            with self.subTest(name):
                response = wfs.getfeature(typename=["tvx:cities"], bbox=bbox)
                root = ET.fromstring(response.read())
                self.assertEqual(root.get("numberReturned"), "1")
                point = root.find(".//gml:Point", GML)
                self.assertEqual(point.get("srsName"), CRS84_URN)
                self.assertEqual(tuple(float(v) for v in point.find("gml:pos", GML).text.split()),
                                 frankfurt)


if __name__ == "__main__":
    unittest.main()
