"""A web server on loopback that behaves as its paths say, for the Python and the C++ tests.

Usage: web_server.py FOLDER. It makes FOLDER/certificate.pem, prints a plain port and a TLS port, and serves the file
FOLDER/body until its standard input ends. The plain port is a proxy too, which answers for every host itself. Each
request is appended to FOLDER/requests.
"""
import BaseHTTPServer
import SocketServer
import os
import ssl
import subprocess
import sys
import threading
import time
import urlparse


class Handler(BaseHTTPServer.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    attempts = 0

    def respond(self):
        self.close_connection = True
        self.upload = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        self.record = self.raw_requestline + ''.join(self.headers.headers) + '\r\n'
        with open('requests', 'ab') as requests:
            requests.write(self.record)
        with open('body', 'rb') as body:
            self.body = body.read()
        address = urlparse.urlsplit(self.path)
        getattr(self, 'serve_' + address.path.split('/')[1])(address.query)

    do_GET = do_HEAD = do_POST = do_PUT = respond

    def begin(self, status=200, **headers):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name.replace('_', '-'), value)
        self.end_headers()

    def send(self, body, status=200, **headers):
        self.begin(status, **dict({'Content_Length': len(body)}, **headers))
        if self.command != 'HEAD':
            self.wfile.write(body)

    def serve_plain(self, status):
        self.send(self.body, int(status or 200), Content_Type='image/jpeg', ETag='"v1"', X_Long='x' * 300)

    def serve_tagged(self, length):
        self.send(self.body, ETag='t' * int(length))

    def serve_echo(self, _):
        self.send(self.record + self.upload)

    def serve_unsized(self, _):
        self.begin()
        self.wfile.write(self.body)

    def serve_chunked(self, cut):
        self.begin(Transfer_Encoding='chunked')
        for start in range(0, len(self.body), 500):
            piece = self.body[start:start + 500]
            self.wfile.write('%x\r\n%s\r\n' % (len(piece), piece))
        self.wfile.write('' if cut else '0\r\n\r\n')

    def serve_short(self, claimed):
        self.send(self.body, Content_Length=claimed)

    def serve_slow(self, _):
        """Takes longer than a second in all, though never for one piece."""
        self.begin(Content_Length=len(self.body))
        step = len(self.body) // 6 + 1
        for start in range(0, len(self.body), step):
            time.sleep(0.25)
            self.wfile.write(self.body[start:start + step])

    def serve_stall(self, in_body):
        if in_body:
            self.serve_unsized(None)
        self.rfile.read()  # until the client gives up

    def serve_flaky(self, _):
        Handler.attempts += 1
        self.send(self.body if Handler.attempts % 3 == 0 else 'junk', Content_Length=len(self.body))

    def serve_redirect(self, location):
        self.send('moved', 302, Location=location)

    def serve_hops(self, count):
        self.serve_redirect('/hops?%d' % (int(count) - 1) if int(count) > 1 else '/plain')

    def log_message(self, *_):
        pass


class Server(SocketServer.ThreadingMixIn, BaseHTTPServer.HTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def handle_error(self, *_):
        pass  # clients hang up on purpose


def main(folder):
    os.chdir(folder)
    subprocess.check_output('openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=test '
                            '-addext subjectAltName=IP:127.0.0.1 -keyout key.pem -out certificate.pem'.split(),
                            stderr=subprocess.STDOUT)
    plain, secure = Server(('127.0.0.1', 0), Handler), Server(('127.0.0.1', 0), Handler)
    secure.socket = ssl.wrap_socket(secure.socket, 'key.pem', 'certificate.pem', server_side=True,
                                    do_handshake_on_connect=False)
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever).start()
    print plain.server_port, secure.server_port
    sys.stdout.flush()
    sys.stdin.read()
    os._exit(0)


if __name__ == '__main__':
    main(sys.argv[1])
