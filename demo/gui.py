#!/usr/bin/env python3
"""The desktop client to try on this computer: a test cloud with a demo account
and a test relay on loopback, a local web page to publish, then Quorvane on
the desktop with a data folder of its own.

    python3 demo/gui.py [--build DIR]

Log in with the account printed at the start, let the client bind this
computer, then add a forward (内网映射, 添加映射) to the local target it prints:
once the service brings the forward up, this prints the forward's public
address, the one the client's list shows and "复制地址" copies, once it
reaches the target, or says that it does not answer. The demo's one line
carries TCP only: 原生端口 is the kind it can show. Closing the client (its menu's last entry, or the
close button while logged out) stops everything this started; so does Ctrl+C
here.
"""

import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'svr'))

import svr_stack  # noqa: E402

# The demo account of tests/peers/cloud_demo_state.json; the client puts "86"
# in front of a name made of digits, as the cloud knows it.
ACCOUNT = '13800000000'
PASSWORD = 'demo-password'

# The longest look at one forward's reply, and the most of it read.
PROBE_SECONDS = 5.0
PROBE_BYTES = 4096

PAGE = ('<!doctype html><html><head><meta charset="utf-8"><title>Quorvane demo</title></head>'
        '<body><h1>Hello from a local web server</h1></body></html>\n')


def has_display():
    return bool(os.environ.get('DISPLAY') or os.environ.get('WAYLAND_DISPLAY'))


def no_display():
    print('There is no display to open Quorvane on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n'
          'Run this from a terminal of a desktop session, or get a display first:\n'
          '  - over SSH with X forwarding:  ssh -X <this computer>, then ./run.sh gui\n'
          '  - a virtual X server you look at through VNC (apt-get install x11vnc):\n'
          '      Xvfb :99 -screen 0 1280x800x24 &  x11vnc -display :99 &  DISPLAY=:99 ./run.sh gui',
          file=sys.stderr)
    return 1


def step(text):
    print('\n==> ' + text, flush=True)


def on_terminate(*_):
    raise KeyboardInterrupt


class ForwardWatch:
    """What the driver tells of the forwards the client shows: each one once
    when it answers through its public address, once, plainly, when it is
    up on the relay but does not answer, and again only when that changes."""

    ANSWERS = 'answers'
    SILENT = 'silent'

    def __init__(self, fetch):
        # fetch(port, host) -> (status line, what followed it), raising
        # OSError: one bounded request through a public address (probe).
        self.fetch = fetch
        self.said = {}  # forward id -> (state, public address) last told
        self.strays = set()  # relay ports told of that the client does not show

    def look(self, forwards, relay_port=None):
        """The lines to print for the cloud's forward records; relay_port is
        the relay's newest tunnel port (None when it has none)."""
        lines = []
        shown_ports = set()
        for fwd in forwards:
            port = fwd.get('server_port') or 0
            if not isinstance(port, int) or port <= 0:
                continue
            shown_ports.add(port)
            host = '%s.%s' % (fwd.get('host_prefix', ''), fwd.get('host_domain', ''))
            address = '%s:%d' % (host, port)
            state, text = self._probe(host, port)
            key = fwd.get('id')
            before = self.said.get(key)
            if state is None:
                # No tunnel on that port: not up yet, or gone.
                if before is not None:
                    lines.append('A forward is down: %s no longer has a tunnel on the relay' % address)
                    del self.said[key]
                continue
            if before == (state, address):
                continue
            self.said[key] = (state, address)
            if state == self.ANSWERS:
                lines.append('A forward is up: %s (as the client shows it) reaches the target (%s); '
                             'open http://%s/' % (address, text, address))
            else:
                lines.append('A forward is up: %s (as the client shows it), but it does not answer: %s'
                             % (address, text))
        if relay_port is not None and relay_port not in shown_ports and relay_port not in self.strays:
            self.strays.add(relay_port)
            lines.append('A forward is up on the relay port %d, which is not the one the client shows'
                         % relay_port)
        return lines

    def _probe(self, host, port):
        """(state, what to tell): state None when nothing listens there."""
        try:
            status, _body = self.fetch(port, host)
        except ConnectionRefusedError:
            return None, None
        except OSError as error:
            return self.SILENT, 'no reply (%s)' % (error or type(error).__name__)
        if not status:
            return self.SILENT, ('the connection closed without a reply; is anything listening on the '
                                 'LAN target (内网主机, 内网端口) the forward names?')
        return self.ANSWERS, printable(status[:80])


def printable(text):
    """text with each character a terminal would act on (escape sequences,
    bells, line breaks) written as its code: a target's reply is shown, not
    run."""
    return ''.join(c if c.isprintable() else '\\x%02x' % ord(c) for c in text)


def probe(port, host, timeout=PROBE_SECONDS, limit=PROBE_BYTES):
    """One HTTP GET through host:port: (status line, what followed it). Reads
    up to the end of the status line, for at most timeout seconds and limit
    bytes in all, so that a target that streams without end (or a byte now
    and then) holds the watch neither long nor with much memory. Raises
    OSError when nothing came (refused, reset, timed out)."""
    deadline = time.monotonic() + timeout
    data = b''
    with socket.create_connection((host, port), timeout=timeout) as s:
        s.sendall(b'GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n')
        while b'\n' not in data and len(data) < limit:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            s.settimeout(left)
            try:
                chunk = s.recv(limit - len(data))
            except socket.timeout:
                if data:
                    break
                raise
            if not chunk:
                break
            data += chunk
    line, _, rest = data.partition(b'\n')
    return line.rstrip(b'\r').decode('latin-1'), rest


def cloud_forwards(stack):
    """The forward records of the cloud's state; None when it gives none."""
    answer = stack.cloud.command('state', timeout=5)
    if not answer.startswith('ok '):
        return None
    return json.loads(answer[3:]).get('forwards', [])


def newest_tunnel_port(stack):
    answer = stack.relay.command('tunnel', timeout=5)
    return int(answer.split()[2]) if answer.startswith('ok ') else None


def watch_tunnels(stack, client):
    """Until the client ends: tells of each forward the client shows (see
    ForwardWatch); returns the client's exit code."""
    watch = ForwardWatch(probe)
    while True:
        try:
            return client.wait(1)
        except subprocess.TimeoutExpired:
            pass
        try:
            forwards = cloud_forwards(stack)
            relay_port = newest_tunnel_port(stack)
        except (TimeoutError, OSError, ValueError):
            continue
        for line in watch.look(forwards or [], relay_port):
            step(line)


def main():
    parser = argparse.ArgumentParser(description='Try the desktop client against a local test cloud.')
    parser.add_argument('--build', default=os.path.join(ROOT, 'build'))
    args = parser.parse_args()
    if not has_display():
        return no_display()

    stack = svr_stack.Stack(args.build, ROOT)
    env = dict(stack.env,
               GT_SERVICE_REGISTRY=os.path.join(stack.tmp, 'services'),
               XDG_CONFIG_HOME=os.path.join(stack.tmp, 'config'))
    signal.signal(signal.SIGTERM, on_terminate)
    client = None
    code = 1
    try:
        step('Starting the test relay and the test cloud on loopback')
        target = svr_stack.PageTarget(PAGE)
        stack.start_peers(target, port_wait=15)
        # The seeded forward belongs to the demo account's other computer,
        # which does not run here: its address would reach nothing.
        stack.cloud.command('remove forwards %d' % svr_stack.FORWARD_ID)
        print('    relay on 127.0.0.1:%d, cloud on 127.0.0.1:%d' % (stack.relay_port, stack.cloud_port))
        print('    the local target to publish: 127.0.0.1:%d (a web page)' % target.port)

        step('Opening Quorvane (data folder %s)' % stack.data_dir)
        print('    account:  %s' % ACCOUNT)
        print('    password: %s' % PASSWORD)
        print('    Bind this computer when asked (新设备加入), then on 内网映射 choose 添加映射,\n'
              '    原生端口, and enter 内网主机 127.0.0.1, 内网端口 %d, 分配带宽 1 (Mbps); 创建.\n'
              '    (The demo\'s line carries TCP only: 网站应用 has no line here.)'
              % target.port, flush=True)
        # A session of its own: Ctrl+C here reaches only this driver, which
        # then asks the client to close.
        client = subprocess.Popen([os.path.join(args.build, 'Quorvane')], env=env, start_new_session=True)
        code = watch_tunnels(stack, client)
        print('    Quorvane ended (%d)' % code)
    except KeyboardInterrupt:
        print('\n    (interrupted)')
        code = 0
    except Exception as error:  # tell what went wrong, then clean up
        print('\nFailed: %s' % error, file=sys.stderr)
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        step('Stopping everything this started')
        if client and client.poll() is None:
            client.send_signal(signal.SIGTERM)
            try:
                client.wait(30)
            except subprocess.TimeoutExpired:
                client.kill()
                client.wait(5)
        # The client ends its service program itself; this makes sure.
        subprocess.run([os.path.join(args.build, 'QvrSvr'), '--exit'], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        stack.stop()
        print('    done')
    return code


if __name__ == '__main__':
    sys.exit(main())
