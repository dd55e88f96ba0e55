#!/usr/bin/env python3
"""The main job's update server: serves the files directly inside DIR on 127.0.0.1 at an
ephemeral port, writes that port to PORT_FILE, and prints each request and the progress of
each file it sends. It ends after MAX_REQUESTS requests or LIFETIME_S seconds, whichever comes
first.

usage: update_server.py DIR PORT_FILE
"""
import http.server
import os
import sys
import time

MAX_REQUESTS = 10
LIFETIME_S = 300
CHUNK = 256 * 1024


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    root, port_file = sys.argv[1:]
    served = []

    class Handler(http.server.BaseHTTPRequestHandler):
        timeout = 30

        def do_GET(self):
            served.append(self.path)
            name = self.path.rsplit("/", 1)[-1]
            path = os.path.join(root, name)
            # Only plain names of files in DIR: nothing above it, nothing hidden.
            if not name or name.startswith(".") or not os.path.isfile(path):
                print("server: GET %s -> 404" % self.path, flush=True)
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            with open(path, "rb") as f:
                body = f.read()
            print("server: GET %s -> 200, %d bytes" % (self.path, len(body)), flush=True)
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            reported = 0
            try:
                for at in range(0, len(body), CHUNK):
                    self.wfile.write(body[at:at + CHUNK])
                    done = min(at + CHUNK, len(body)) * 100 // len(body)
                    if len(body) > CHUNK and done >= reported + 25:
                        reported = done - done % 25
                        print("server:   %s %d%% sent" % (name, reported), flush=True)
            except OSError:
                print("server:   %s: the client went away" % name, flush=True)

        def log_message(self, *args):
            pass

    httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    httpd.timeout = 0.5
    with open(port_file, "w") as f:
        f.write(str(httpd.server_address[1]))
    deadline = time.time() + LIFETIME_S
    while len(served) < MAX_REQUESTS and time.time() < deadline:
        httpd.handle_request()
    httpd.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
