"""OGC API Features as a client sees it: the CRS parameters, boxes, paging
links and errors, table by table; expected coordinates from cs2cs."""
import unittest
import urllib.parse

from serverharness import CRS84, E, ServerTestCase, cs2cs, query, read_cities

CITIES = read_cities()
LONLAT = [tuple(f["geometry"]["coordinates"]) for f in CITIES]
# Decimal places the example configuration gives.
PLACES = {CRS84: 8, E + "4326": 8, E + "25832": 3, E + "3857": 2, E + "31467": 3}


def expected_points(crs):
    """Every city in crs's axis order, from cs2cs for projected CRSs."""
    if crs == CRS84:
        return LONLAT
    if crs == E + "4326":
        return [(lat, lon) for lon, lat in LONLAT]
    points = cs2cs(LONLAT, int(crs.rsplit("/", 1)[1]))
    if crs == E + "31467":
        # Northing first, as EPSG defines 31467 and its URI names.
        return [(y, x) for x, y in points]
    return points


def served_points(collection):
    return [tuple(f["geometry"]["coordinates"]) for f in collection["features"]]


class OgcApiTest(ServerTestCase):
    def items(self, **params):
        return self.server.get_json("/collections/cities/items?" +
                                    query(**{"limit": 100, **params}))

    def assert_coordinates(self, served, expected, places):
        self.assertEqual(len(served), len(expected))
        for s, e in zip(served, expected):
            for sv, ev in zip(s, e):
                self.assertLessEqual(abs(sv - ev), 0.5 * 10 ** -places + 1e-9, (s, e))
                self.assertEqual(sv, round(sv, places), s)

    def test_items_in_each_crs_of_the_table(self):
        cases = [
            ("no crs", None, CRS84),
            ("CRS84", CRS84, CRS84),
            ("4326 latitude first", E + "4326", E + "4326"),
            ("25832", E + "25832", E + "25832"),
            ("3857", E + "3857", E + "3857"),
            ("31467 northing first", E + "31467", E + "31467"),
            ("a versioned URI of 4326", "http://www.opengis.net/def/crs/EPSG/9.8.15/4326",
             E + "4326"),
        ]
        for name, crs, served_crs in cases:
            with self.subTest(name):
                status, headers, body = self.items(**({"crs": crs} if crs else {}))
                self.assertEqual(status, 200, body)
                self.assertEqual(headers.get("content-crs"), f"<{served_crs}>")
                self.assertEqual(headers.get("content-type"), "application/geo+json")
                self.assert_coordinates(served_points(body), expected_points(served_crs),
                                        PLACES[served_crs])

    def test_crs_written_raw_or_percent_encoded(self):
        for path in ("/collections/cities/items?crs=" + E + "4326",
                     "/collections/cities/items?" + query(crs=E + "4326")):
            with self.subTest(path):
                status, headers, body = self.server.get_json(path)
                self.assertEqual(status, 200, body)
                self.assertEqual(headers.get("content-crs"), f"<{E}4326>")
                self.assertEqual(served_points(body)[0], expected_points(E + "4326")[0])

    def test_every_listed_crs_is_served_under_its_uri(self):
        status, _, collection = self.server.get_json("/collections/cities")
        self.assertEqual(status, 200)
        # Every record of the example configuration but GK3, whose axis order
        # (31467 easting first) no URI names; CRS84 first.
        self.assertEqual(collection["crs"],
                         [CRS84] + [E + c for c in ("4326", "25832", "3857", "31467", "4258",
                                                    "2056")])
        self.assertEqual(collection["storageCrs"], CRS84)
        for crs in collection["crs"]:
            with self.subTest(crs):
                status, headers, body = self.items(crs=crs, limit=1)
                self.assertEqual(status, 200, body)
                self.assertEqual(headers.get("content-crs"), f"<{crs}>")

    def test_refused_crs(self):
        cases = [
            ("a configured CRS with an overridden axis order", "GK3"),
            ("its code's URI names the other axis order", "[EPSG:31467]"),
            ("not a URI", "EPSG:4326"),
            ("unlisted", E + "27700"),
            ("unknown", E + "99999"),
            ("garbage", "http://www.opengis.net/def/crs/EPSG/0/banana"),
            ("empty", ""),
        ]
        for name, crs in cases:
            with self.subTest(name):
                status, _, body = self.items(crs=crs)
                self.assertEqual(status, 400, body)
                self.assertEqual(body["code"], "InvalidParameterValue")
                self.assertTrue(body["description"])

    def test_bbox_selects_the_features_whose_box_meets_it(self):
        frankfurt = [1]
        # A box of 200 km around Frankfurt in UTM 32, from cs2cs; Köln lies
        # 20 km outside it.
        (fx, fy), = cs2cs([LONLAT[0]], 25832)
        utm_box = ",".join(str(v) for v in (fx - 100000, fy - 100000, fx + 100000, fy + 100000))
        cases = [
            ("CRS84 without bbox-crs", {"bbox": "8,50,9,51"}, frankfurt),
            ("4326 latitude first", {"bbox": "50,8,51,9", "bbox_crs": E + "4326"}, frankfurt),
            ("longitude first numbers read as 4326", {"bbox": "8,50,9,51", "bbox_crs": E + "4326"},
             []),
            ("CRS84 named", {"bbox": "8,50,9,51", "bbox_crs": CRS84}, frankfurt),
            ("25832", {"bbox": utm_box, "bbox_crs": E + "25832"}, frankfurt),
            ("25832 as a safe CURIE", {"bbox": utm_box, "bbox_crs": "[EPSG:25832]"}, frankfurt),
            ("all of Europe", {"bbox": "-10,35,30,60"}, [f["id"] for f in CITIES]),
            ("six numbers", {"bbox": "8,50,0,9,51,100"}, frankfurt),
        ]
        for name, params, ids in cases:
            with self.subTest(name):
                status, _, body = self.items(**params)
                self.assertEqual(status, 200, body)
                self.assertEqual([f["id"] for f in body["features"]], ids)
                self.assertEqual(body["numberMatched"], len(ids))

    def test_refused_bbox(self):
        cases = [
            ("bbox-crs without bbox", {"bbox_crs": E + "4326"}),
            ("three numbers", {"bbox": "8,50,9"}),
            ("not numbers", {"bbox": "8,50,9,x"}),
            ("minimum latitude above maximum", {"bbox": "8,51,9,50"}),
            ("bbox-crs not offered", {"bbox": "8,50,9,51", "bbox_crs": E + "27700"}),
            ("bbox-crs with an overridden axis order", {"bbox": "8,50,9,51", "bbox_crs": "GK3"}),
        ]
        for name, params in cases:
            with self.subTest(name):
                status, _, body = self.items(**params)
                self.assertEqual(status, 400, body)
                self.assertEqual(body["code"], "InvalidParameterValue")
                self.assertTrue(body["description"])

    def test_one_feature_in_a_crs(self):
        status, headers, body = self.server.get_json(
            "/collections/cities/items/1?" + query(crs=E + "3857"))
        self.assertEqual(status, 200, body)
        self.assertEqual(headers.get("content-crs"), f"<{E}3857>")
        self.assert_coordinates([tuple(body["geometry"]["coordinates"])],
                                expected_points(E + "3857")[:1], 2)

    def test_paging_keeps_the_crs_and_the_box(self):
        path = "/collections/cities/items?" + query(limit=1, crs=E + "4326", bbox="-10,35,30,60")
        seen = []
        for _ in range(len(CITIES) + 1):
            status, headers, body = self.server.get_json(path)
            self.assertEqual(status, 200, body)
            self.assertEqual(headers.get("content-crs"), f"<{E}4326>")
            seen += served_points(body)
            following = [l["href"] for l in body["links"] if l["rel"] == "next"]
            if not following:
                break
            params = urllib.parse.parse_qs(urllib.parse.urlsplit(following[0]).query)
            self.assertEqual(params["crs"], [E + "4326"])
            self.assertEqual(params["bbox"], ["-10,35,30,60"])
            self.assertEqual(params["limit"], ["1"])
            path = following[0][len(self.server.url) - 1:]
        self.assertEqual(seen, expected_points(E + "4326"))

    def test_limit_and_offset(self):
        cases = [({"limit": 3, "offset": 2}, 200, [3, 4, 5]),
                 ({"limit": 5000}, 200, [f["id"] for f in CITIES]),
                 ({"offset": 100}, 200, []),
                 ({"limit": 0}, 400, None),
                 ({"limit": -1}, 400, None),
                 ({"offset": "x"}, 400, None)]
        for params, status, ids in cases:
            with self.subTest(params):
                got, _, body = self.server.get_json("/collections/cities/items?" + query(**params))
                self.assertEqual(got, status, body)
                if ids is not None:
                    self.assertEqual([f["id"] for f in body["features"]], ids)

    def test_unknown_collection_or_feature_is_404(self):
        for path in ("/collections/rivers", "/collections/rivers/items",
                     "/collections/cities/items/99", "/nowhere"):
            with self.subTest(path):
                status, _, body = self.server.get_json(path)
                self.assertEqual(status, 404, body)

    def test_landing_page_conformance_and_api(self):
        status, _, landing = self.server.get_json("/")
        self.assertEqual(status, 200)
        links = {l["rel"]: l for l in landing["links"]}
        self.assertEqual(links["service-desc"]["type"],
                         "application/vnd.oai.openapi+json;version=3.0")
        for rel in ("self", "conformance", "data"):
            self.assertIn(rel, links)
        status, headers, api = self.server.get_json("/api")
        self.assertEqual(status, 200)
        self.assertTrue(api["openapi"].startswith("3.0."))
        self.assertIn("/collections/{collectionId}/items", api["paths"])
        status, _, conformance = self.server.get_json("/conformance")
        self.assertIn("http://www.opengis.net/spec/ogcapi-features-2/1.0/conf/crs",
                      conformance["conformsTo"])

    def test_cors_exposes_content_crs(self):
        _, headers, _ = self.items(crs=E + "25832")
        self.assertEqual(headers.get("access-control-allow-origin"), "*")
        self.assertIn("Content-Crs", headers.get("access-control-expose-headers", ""))


if __name__ == "__main__":
    unittest.main()
