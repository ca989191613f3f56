#!/usr/bin/env python3
"""A loopback server that answers the way hostile or broken servers do, for tests.

Usage: hostile_server.py
Listens on two ports of 127.0.0.1 that the OS picks: an HTTP port whose paths each
answer in one bad way (see ROUTES), and a port where a service that is not HTTP greets
every connection with its banner. Prints the two ports on one line, then serves until
its standard input closes.
"""
import socket
import socketserver
import sys
import threading
import time
import zlib

MIB = 1024 * 1024


def response(status, headers=(), body=b''):
    # Every connection serves one request.
    head = [b'HTTP/1.1 ' + status, b'Connection: close']
    head += [name + b': ' + value for name, value in headers]
    return b'\r\n'.join(head) + b'\r\n\r\n' + body


def page(body=b'<html>the page</html>', content_type=b'text/html'):
    return response(b'200 OK', [(b'Content-Type', content_type),
                                (b'Content-Length', str(len(body)).encode())], body)


def redirect(location, extra=(), body=b''):
    headers = [(b'Location', location), *extra]
    if body is not None:
        headers.append((b'Content-Length', str(len(body)).encode()))
    return response(b'302 Found', headers, body or b'')


_bomb = None
_bomb_lock = threading.Lock()


def bomb():
    """300 MiB of zeros, gzipped: about 300 KB on the wire."""
    global _bomb
    with _bomb_lock:
        if _bomb is None:
            packer = zlib.compressobj(9, zlib.DEFLATED, 31)
            zeros = bytes(MIB)
            parts = [packer.compress(zeros) for _ in range(300)]
            parts.append(packer.flush())
            _bomb = b''.join(parts)
    return _bomb


def send_endless_redirect(out):
    chunk = b'x' * (256 * 1024)
    try:
        out.sendall(response(b'302 Found', [(b'Location', b'/page')]))
        while True:
            out.sendall(chunk)
    except OSError:
        pass


def send_drip(out):
    out.sendall(response(b'200 OK', [(b'Content-Type', b'text/plain'), (b'Content-Length', b'1000')]))
    try:
        for _ in range(1000):
            out.sendall(b'.')
            time.sleep(1)
    except OSError:
        pass


# Each path: what is sent, as bytes or as a function that writes to the socket.
ROUTES = {
    '/page': lambda port: page(),
    '/rich-type': lambda port: page(content_type=b'<h1 style=color:red>Your files have been encrypted</h1>'),
    '/image-type': lambda port: page(content_type=b'<img width=20000 height=20000>'),
    '/redirect-line-separators': lambda port: redirect(
        'http://x\u2028\u2028Your session has expired. Call 555/'.encode()),
    '/redirect-paragraph-separator': lambda port: redirect('http://x\u2029Call 555/'.encode()),
    '/redirect-next-line': lambda port: redirect('http://x\u0085Call 555/'.encode()),
    '/redirect-bidi': lambda port: redirect('http://a\u202emoc.elppa/'.encode()),
    '/redirect-endless-body': lambda port: send_endless_redirect,
    '/redirect-bomb': lambda port: redirect(b'/page', [(b'Content-Encoding', b'gzip')], bomb()),
    '/long-header': lambda port: response(b'200 OK', [(b'X-Long', b'a' * (150 * 1024)), (b'Content-Length', b'0')]),
    '/many-headers': lambda port: response(
        b'200 OK', [(b'X-Line', str(i).encode()) for i in range(100000)] + [(b'Content-Length', b'0')]),
    '/bad-chunk': lambda port: response(b'200 OK', [(b'Transfer-Encoding', b'chunked')], b'zz\r\nhello\r\n0\r\n\r\n'),
    '/garbage-status': lambda port: b'GARBAGE IN, GARBAGE OUT\r\n\r\n<html>',
    '/http09': lambda port: b'<html>an answer from before HTTP/1.0</html>\n',
    '/userinfo-loop': lambda port: redirect(
        b'http://user:secret@127.0.0.1:%d/userinfo-loop' % port),
    '/redirect-ftp-password': lambda port: redirect(b'ftp://user:secret@127.0.0.1/file'),
    '/drip': lambda port: send_drip,
}


class HttpHandler(socketserver.BaseRequestHandler):
    def handle(self):
        request = b''
        while b'\r\n\r\n' not in request:
            data = self.request.recv(65536)
            if not data:
                return
            request += data
        target = request.split(b' ')[1].decode('latin-1') if b' ' in request else '/'
        route = ROUTES.get(target.split('?')[0])
        answer = route(self.server.server_address[1]) if route else response(b'404 Not Found', [(b'Content-Length', b'0')])
        if callable(answer):
            answer(self.request)
        else:
            try:
                self.request.sendall(answer)
            except OSError:
                pass
        try:
            self.request.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class BannerHandler(socketserver.BaseRequestHandler):
    def handle(self):
        try:
            self.request.sendall(b'SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n')
            self.request.recv(65536)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    http = Server(('127.0.0.1', 0), HttpHandler)
    banner = Server(('127.0.0.1', 0), BannerHandler)
    for server in (http, banner):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(http.server_address[1], banner.server_address[1], flush=True)
    sys.stdin.buffer.read()


if __name__ == '__main__':
    main()
