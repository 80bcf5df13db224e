"""The demo driver's terminal (demo/gui.py): what it tells of the forwards the
client shows, against stand-ins for the cloud, the relay and the client and
real local listeners behind the public addresses; and the demo's page target,
which keeps quiet when a client drops in the middle of a reply."""

import contextlib
import importlib.util
import io
import os
import socket
import subprocess
import threading
import unittest

SOURCE = os.environ.get('GT_SOURCE_DIR',
                        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def load_driver():
    spec = importlib.util.spec_from_file_location('demo_gui', os.path.join(SOURCE, 'demo', 'gui.py'))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


gui = load_driver()
svr_stack = gui.svr_stack


class Peer:
    """One line-command peer: answer(line) gives its reply."""

    def __init__(self, answer):
        self.answer = answer

    def command(self, line, timeout=10.0):
        return self.answer(line)


class Client:
    """The client stand-in: runs for rounds seconds of the driver's loop."""

    def __init__(self, rounds):
        self.rounds = rounds

    def wait(self, timeout):
        if self.rounds == 0:
            return 0
        self.rounds -= 1
        raise subprocess.TimeoutExpired('Quorvane', timeout)


class LoopbackTarget:
    """Listens on a free loopback port and hands each connection, on a
    thread of its own, to serve()."""

    def __init__(self):
        self.stopped = threading.Event()
        self.listener = socket.create_server(('127.0.0.1', 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        conn.close()

    def stop(self):
        self.stopped.set()
        self.listener.close()


class ClosingTarget(LoopbackTarget):
    """Accepts and closes at once: a tunnel whose LAN target answers nothing."""


class EndlessTarget(LoopbackTarget):
    """Answers a status line, then writes without end (a stream, a large
    download), either fast or a byte now and then; or answers a status line
    with terminal control characters in it."""

    def __init__(self, head, pause):
        self.head = head
        self.pause = pause
        super().__init__()

    def serve(self, conn):
        with conn:
            try:
                conn.sendall(self.head)
                while not self.stopped.wait(self.pause):
                    conn.sendall(b'x' * (1 << 16 if self.pause < 0.1 else 1))
            except OSError:
                return


def unused_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def forward(fid, port):
    return {'id': fid, 'host_prefix': '127', 'host_domain': '0.0.1', 'server_port': port}


class ForwardReports(unittest.TestCase):
    def test_each_forward_is_told_once_and_plainly(self):
        page = svr_stack.PageTarget('<p>hello</p>')
        closing = ClosingTarget()
        refused = unused_port()
        self.addCleanup(page.stop)
        self.addCleanup(closing.stop)
        forwards = [forward(1, page.port), forward(2, closing.port), forward(3, refused), forward(4, 0)]
        state = 'ok ' + gui.json.dumps({'forwards': forwards})
        rounds = iter(range(1, 100))
        # The relay's newest tunnel changes with every reconnect of the
        # service, the port it serves stays.
        stack = type('Stack', (), {})()
        stack.cloud = Peer(lambda line: state if line == 'state' else 'err')
        stack.relay = Peer(lambda line: 'ok %d %d' % (next(rounds), page.port) if line == 'tunnel' else 'err')
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            self.assertEqual(gui.watch_tunnels(stack, Client(4)), 0)
        lines = [line for line in out.getvalue().splitlines() if line.strip()]
        answering = '127.0.0.1:%d' % page.port
        silent = '127.0.0.1:%d' % closing.port
        self.assertEqual(len(lines), 2, lines)
        self.assertEqual(sum(answering in line and 'reaches the target (HTTP/1.0 200 OK)' in line
                             for line in lines), 1, lines)
        self.assertEqual(sum(silent in line and 'does not answer' in line and 'reaches' not in line
                             for line in lines), 1, lines)
        self.assertFalse(any('()' in line for line in lines), lines)

    def test_a_reply_without_end_is_told_within_the_probe_time(self):
        cases = [
            ('a stream', b'HTTP/1.0 200 OK\r\n\r\n', 0.01, 'reaches the target (HTTP/1.0 200 OK)'),
            ('a byte now and then', b'HTTP/1.0 200 OK\r\n\r\n', 1.0, 'reaches the target (HTTP/1.0 200 OK)'),
            ('no line end', b'HTTP/1.0 200 OK', 1.0, 'reaches the target (HTTP/1.0 200 OK'),
            ('control characters', b'HTTP/1.0 200 \x1b]0;owned\x07OK\r\n\r\n', 1.0,
             'reaches the target (HTTP/1.0 200 \\x1b]0;owned\\x07OK)'),
        ]
        for name, head, pause, told in cases:
            with self.subTest(name):
                target = EndlessTarget(head, pause)
                self.addCleanup(target.stop)
                stack = type('Stack', (), {})()
                stack.cloud = Peer(lambda line: 'ok ' + gui.json.dumps({'forwards': [forward(1, target.port)]}))
                stack.relay = Peer(lambda line: 'ok 1 %d' % target.port)
                out = io.StringIO()
                result = []
                with contextlib.redirect_stdout(out):
                    runner = threading.Thread(target=lambda: result.append(gui.watch_tunnels(stack, Client(2))),
                                              daemon=True)
                    runner.start()
                    # Two rounds, each probe ends within its own deadline
                    # (seconds); instead of reading for as long as the
                    # target writes.
                    runner.join(60)
                self.assertEqual(result, [0], out.getvalue()[:300])
                lines = [line for line in out.getvalue().splitlines() if line.strip()]
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(told, lines[0])
                self.assertTrue(lines[0].isprintable(), repr(lines[0]))
                target.stop()

    def test_a_change_is_told_again(self):
        replies = {}

        def fetch(port, host):
            reply = replies[port]
            if isinstance(reply, Exception):
                raise reply
            return reply, b''

        watch = gui.ForwardWatch(fetch)
        fwd = [forward(7, 20001)]
        steps = [
            (ConnectionRefusedError(), []),
            (socket.timeout('timed out'), ['does not answer: no reply (timed out)']),
            (socket.timeout('timed out'), []),
            ('HTTP/1.0 200 OK', ['reaches the target (HTTP/1.0 200 OK)']),
            ('HTTP/1.0 200 OK', []),
            ('', ['does not answer: the connection closed without a reply']),
            (ConnectionRefusedError(), ['is down']),
            (ConnectionRefusedError(), []),
        ]
        for reply, told in steps:
            with self.subTest(reply=repr(reply)):
                replies[20001] = reply
                lines = watch.look(fwd)
                self.assertEqual(len(lines), len(told), lines)
                for line, text in zip(lines, told):
                    self.assertIn('127.0.0.1:20001', line)
                    self.assertIn(text, line)


class PageTargetQuiet(unittest.TestCase):
    def test_a_client_leaving_mid_reply_prints_no_traceback(self):
        page = svr_stack.PageTarget('x' * (32 << 20))
        # Handlers are joined by stop(), so that all they print is seen.
        page.server.daemon_threads = False
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            for _ in range(3):
                with socket.create_connection(('127.0.0.1', page.port), timeout=10) as s:
                    s.sendall(b'GET / HTTP/1.0\r\n\r\n')
                    s.recv(1024)
                    # A reset instead of an orderly close.
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b'\x01\x00\x00\x00\x00\x00\x00\x00')
            page.stop()
        self.assertEqual(err.getvalue(), '')


if __name__ == '__main__':
    unittest.main()
