"""WFS 2.0 with KVP requests: capabilities, schema and GML 3.2 features,
every srsName a URN naming the axis order of its coordinates."""
import unittest
import xml.etree.ElementTree as ET

from serverharness import CRS84_URN, ServerTestCase, cs2cs, query, read_cities

NS = {"wfs": "http://www.opengis.net/wfs/2.0", "gml": "http://www.opengis.net/gml/3.2",
      "ows": "http://www.opengis.net/ows/1.1", "xsd": "http://www.w3.org/2001/XMLSchema"}
CITIES = read_cities()
LONLAT = [tuple(f["geometry"]["coordinates"]) for f in CITIES]
URN_4326 = "urn:ogc:def:crs:EPSG::4326"
URN_25832 = "urn:ogc:def:crs:EPSG::25832"


class WfsTest(ServerTestCase):
    def wfs(self, **params):
        status, headers, body = self.server.get("/wfs?" + query(**params))
        return status, ET.fromstring(body)

    def get_feature(self, **params):
        return self.wfs(SERVICE="WFS", VERSION="2.0.0", REQUEST="GetFeature",
                        TYPENAMES="tvx:cities", **params)

    def positions(self, root):
        """srsName and coordinates of every gml:Point."""
        points = root.findall(".//gml:Point", NS)
        return ([p.get("srsName") for p in points],
                [tuple(float(v) for v in p.find("gml:pos", NS).text.split()) for p in points])

    def assert_exception(self, status, root, code, locator):
        self.assertEqual(status, 400)
        self.assertEqual(root.tag, "{%s}ExceptionReport" % NS["ows"])
        exception = root.find("ows:Exception", NS)
        self.assertEqual(exception.get("exceptionCode"), code)
        self.assertEqual(exception.get("locator"), locator)
        self.assertTrue(exception.find("ows:ExceptionText", NS).text)

    def test_capabilities_list_the_urns_crs84_first(self):
        status, root = self.wfs(SERVICE="WFS", REQUEST="GetCapabilities")
        self.assertEqual(status, 200)
        feature_type = root.find(".//wfs:FeatureType", NS)
        self.assertEqual(feature_type.find("wfs:Name", NS).text, "tvx:cities")
        self.assertEqual(feature_type.find("wfs:DefaultCRS", NS).text, CRS84_URN)
        others = [e.text for e in feature_type.findall("wfs:OtherCRS", NS)]
        self.assertIn(URN_4326, others)
        self.assertIn(URN_25832, others)
        # GK3 (31467 easting first) has no URN; 31467 as EPSG defines it does.
        self.assertEqual(others.count("urn:ogc:def:crs:EPSG::31467"), 1)
        # Every listed CRS is served under its URN.
        for urn in [CRS84_URN] + others:
            with self.subTest(urn):
                status, fc = self.get_feature(SRSNAME=urn, COUNT=1)
                self.assertEqual(status, 200)
                self.assertEqual(self.positions(fc)[0], [urn])

    def test_describe_feature_type(self):
        status, root = self.wfs(SERVICE="WFS", VERSION="2.0.0", REQUEST="DescribeFeatureType",
                                TYPENAMES="tvx:cities")
        self.assertEqual(status, 200)
        names = [e.get("name") for e in root.findall(".//xsd:sequence/xsd:element", NS)]
        self.assertEqual(names, ["geometry", "name", "country", "population"])

    def test_get_feature_in_each_srsname(self):
        latlon = [(lat, lon) for lon, lat in LONLAT]
        cases = [
            ("default", {}, CRS84_URN, LONLAT, 8),
            ("4326 URN", {"SRSNAME": URN_4326}, URN_4326, latlon, 8),
            ("EPSG:4326 is latitude first, labelled with the URN", {"SRSNAME": "EPSG:4326"},
             URN_4326, latlon, 8),
            ("CRS84 URN", {"SRSNAME": CRS84_URN}, CRS84_URN, LONLAT, 8),
            ("25832", {"SRSNAME": "EPSG:25832"}, URN_25832, cs2cs(LONLAT, 25832), 3),
            ("25832 as an HTTP URI", {"SRSNAME": "http://www.opengis.net/def/crs/EPSG/0/25832"},
             URN_25832, cs2cs(LONLAT, 25832), 3),
        ]
        for name, params, srs_name, expected, places in cases:
            with self.subTest(name):
                status, root = self.get_feature(**params)
                self.assertEqual(status, 200)
                names, served = self.positions(root)
                self.assertEqual(set(names), {srs_name})
                self.assertEqual(len(served), len(expected))
                for s, e in zip(served, expected):
                    for sv, ev in zip(s, e):
                        self.assertLessEqual(abs(sv - ev), 0.5 * 10 ** -places + 1e-9, (s, e))

    def test_bbox_count_and_hits(self):
        (fx, fy), = cs2cs([LONLAT[0]], 25832)
        utm = f"{fx - 10000},{fy - 10000},{fx + 10000},{fy + 10000}"
        cases = [
            ("CRS84 by default", {"BBOX": "8,50,9,51"}, 1, 1),
            ("4326 latitude first", {"BBOX": "50,8,51,9," + URN_4326}, 1, 1),
            ("longitude first numbers read as 4326", {"BBOX": "8,50,9,51," + URN_4326}, 0, 0),
            ("25832", {"BBOX": utm + ",EPSG:25832"}, 1, 1),
            ("GK3 is a CRS a box may be in", {"BBOX": "3000000,5000000,4000000,6000000,GK3"},
             None, None),
            ("count", {"COUNT": 3}, len(CITIES), 3),
            ("count and startIndex", {"COUNT": 3, "STARTINDEX": 6}, len(CITIES), 2),
            ("hits", {"RESULTTYPE": "hits"}, len(CITIES), 0),
        ]
        for name, params, matched, returned in cases:
            with self.subTest(name):
                status, root = self.get_feature(**params)
                self.assertEqual(status, 200, ET.tostring(root))
                if matched is not None:
                    self.assertEqual(root.get("numberMatched"), str(matched))
                    self.assertEqual(root.get("numberReturned"), str(returned))
                    self.assertEqual(len(root.findall("wfs:member", NS)), returned)

    def test_exception_reports(self):
        cases = [
            ("unknown SRSNAME", {"SRSNAME": "EPSG:99999"}, "InvalidParameterValue", "srsName"),
            ("unlisted SRSNAME", {"SRSNAME": "EPSG:27700"}, "InvalidParameterValue", "srsName"),
            ("overridden axis order", {"SRSNAME": "GK3"}, "InvalidParameterValue", "srsName"),
            ("garbage SRSNAME", {"SRSNAME": "urn:ogc:def:crs:EPSG::x"}, "InvalidParameterValue",
             "srsName"),
            ("bad BBOX", {"BBOX": "8,50,9"}, "InvalidParameterValue", "bbox"),
            ("BBOX CRS not offered", {"BBOX": "8,50,9,51,EPSG:27700"}, "InvalidParameterValue",
             "bbox"),
            ("unknown type", {"TYPENAMES": "tvx:rivers"}, "InvalidParameterValue", "typeNames"),
        ]
        for name, params, code, locator in cases:
            with self.subTest(name):
                base = {"SERVICE": "WFS", "VERSION": "2.0.0", "REQUEST": "GetFeature",
                        "TYPENAMES": "tvx:cities"}
                base.update(params)
                status, root = self.wfs(**base)
                self.assert_exception(status, root, code, locator)
        status, root = self.wfs(SERVICE="WFS", REQUEST="GetFeature")
        self.assert_exception(status, root, "MissingParameterValue", "typeNames")


if __name__ == "__main__":
    unittest.main()
