#!/usr/bin/env python3
"""Load driver for terravex-feature-server: keep-alive clients on loopback,
each on its own connection, asking for items pages in mixed CRSs.

  bench/feature_server_load.py --url http://127.0.0.1:PORT/ [--clients 16]
                               [--processes 1] [--seconds 5]

prints requests per second over a fixed wall-clock window that starts at a
barrier, and the latency percentiles. The clients are Python threads, split
over --processes processes: one process's interpreter lock limits it to a
few thousand requests per second, so with many clients give it several. The load test (tests/feature-server) uses run_clients with
a fixed number of requests per client.
"""
import argparse
import http.client
import multiprocessing
import threading
import time
import urllib.parse

E = "http://www.opengis.net/def/crs/EPSG/0/"
CRSS = ["http://www.opengis.net/def/crs/OGC/1.3/CRS84", E + "4326", E + "25832", E + "3857",
        E + "4258", E + "2056", E + "31467"]


def paths(collection="cities"):
    """One items page per CRS and one feature in each, the mix every client
    cycles through."""
    result = []
    for crs in CRSS:
        q = urllib.parse.urlencode({"crs": crs})
        result.append(f"/collections/{collection}/items?limit=10&{q}")
        result.append(f"/collections/{collection}/items/1?{q}")
    return result


def fetch(connection, path):
    connection.request("GET", path)
    response = connection.getresponse()
    return response.status, response.read()


def run_clients(host, port, clients, path_list, requests=None, seconds=None, keep_bodies=False):
    """clients threads, each on one keep-alive connection, start together at
    a barrier and ask for path_list in turn (client k starts at path k), for
    requests requests each or until seconds have passed. Returns the wall
    time, the latencies in seconds, the failures as (path, status or error)
    and, with keep_bodies, every (path, body)."""
    barrier = threading.Barrier(clients + 1)
    lock = threading.Lock()
    latencies, failures, bodies = [], [], []
    stop_at = [None]

    def client(k):
        connection = http.client.HTTPConnection(host, port, timeout=30)
        mine, my_failures, my_bodies = [], [], []
        barrier.wait()
        n = 0
        try:
            while (requests is not None and n < requests) or (
                    requests is None and time.monotonic() < stop_at[0]):
                path = path_list[(k + n) % len(path_list)]
                start = time.monotonic()
                try:
                    status, body = fetch(connection, path)
                except (OSError, http.client.HTTPException) as e:
                    my_failures.append((path, repr(e)))
                    break
                mine.append(time.monotonic() - start)
                if status != 200:
                    my_failures.append((path, status))
                if keep_bodies:
                    my_bodies.append((path, body))
                n += 1
        finally:
            connection.close()
            with lock:
                latencies.extend(mine)
                failures.extend(my_failures)
                bodies.extend(my_bodies)

    threads = [threading.Thread(target=client, args=(k,)) for k in range(clients)]
    for t in threads:
        t.start()
    if seconds is not None:
        stop_at[0] = time.monotonic() + seconds
    start = time.monotonic()
    barrier.wait()
    for t in threads:
        t.join()
    return time.monotonic() - start, latencies, failures, bodies


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100.0 * len(ordered)))]


def _process(host, port, clients, path_list, seconds, start, results):
    start.wait()
    wall, latencies, failures, _ = run_clients(host, port, clients, path_list, seconds=seconds)
    results.put((wall, latencies, len(failures)))


def run_processes(host, port, clients, processes, path_list, seconds):
    """run_clients over a fixed window in processes processes that start at
    one barrier; returns the longest wall time, every latency and the number
    of failures."""
    start = multiprocessing.Barrier(processes)
    results = multiprocessing.Queue()
    shares = [clients // processes + (1 if k < clients % processes else 0)
              for k in range(processes)]
    workers = [multiprocessing.Process(target=_process,
                                       args=(host, port, n, path_list, seconds, start, results))
               for n in shares if n > 0]
    for w in workers:
        w.start()
    collected = [results.get() for _ in workers]
    for w in workers:
        w.join()
    return (max(c[0] for c in collected), [x for c in collected for x in c[1]],
            sum(c[2] for c in collected))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--url", required=True)
    parser.add_argument("--clients", type=int, default=16)
    parser.add_argument("--processes", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--collection", default="cities")
    args = parser.parse_args()
    url = urllib.parse.urlsplit(args.url)
    path_list = paths(args.collection)
    # A warm-up round on one connection.
    run_clients(url.hostname, url.port, 1, path_list, requests=len(path_list))
    processes = max(1, min(args.processes, args.clients))
    wall, latencies, failures = run_processes(url.hostname, url.port, args.clients, processes,
                                              path_list, args.seconds)
    print(f"clients {args.clients} in {processes} processes, window {args.seconds:.1f} s, "
          f"requests {len(latencies)}, failures {failures}")
    print(f"throughput {len(latencies) / wall:.0f} requests/s")
    print(f"latency p50 {percentile(latencies, 50) * 1000:.2f} ms, "
          f"p99 {percentile(latencies, 99) * 1000:.2f} ms")
    return 1 if failures else 0


if __name__ == "__main__":
    raise SystemExit(main())
