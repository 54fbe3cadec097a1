#!/usr/bin/env python3
"""The design canvas's clipboard between processes, on a private X server (xvfb-run -a).

usage: canvas_clipboard_x11.py KXCANVAS FIXTURE_DIR

1. A copied rectangle is offered as KXCERTIFICATEDATA and xclip reads its 43 bytes; a picture
   item's block of about 400 KB arrives whole through xclip (in INCR pieces).
2. A block that xclip owns pastes as one rectangle at 10 20 30 40, and the saved file holds it.
3. Each refused block exits 3 with "剪贴板中的数据格式不正确!", writes nothing, and no
   sanitizer reports.
4. Three processes: a watcher hears "canpaste 1" when a second one copies, and a third pastes
   the copied edit as Edit2 at its place.
kxcanvas runs with QT_QPA_PLATFORM=xcb whatever the caller set; every one of its runs must end
without a sanitizer report.
"""
import os
import struct
import subprocess
import sys
import tempfile
import time

REFUSED = '剪贴板中的数据格式不正确!'
failures = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what, flush=True)
    if not ok:
        failures.append(what)


def clean_stderr(text, what):
    bad = [m for m in ('AddressSanitizer', 'LeakSanitizer', 'runtime error:') if m in text]
    check(not bad, f'{what}: no sanitizer report')
    if bad:
        print(text)


class Background:
    """A kxcanvas run in the background whose output lines are read from a file."""

    def __init__(self, kxcanvas, args, tmp, name):
        self.out_path = os.path.join(tmp, name + '.out')
        self.err_path = os.path.join(tmp, name + '.err')
        self.name = name
        with open(self.out_path, 'wb') as out, open(self.err_path, 'wb') as err:
            self.proc = subprocess.Popen([kxcanvas] + args, stdout=out, stderr=err)

    def lines(self):
        with open(self.out_path, encoding='utf-8') as f:
            return f.read().splitlines()

    def wait_for(self, line, seconds=60):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if line in self.lines():
                return True
            if self.proc.poll() is not None:
                return line in self.lines()
            time.sleep(0.05)
        return False

    def finish(self, seconds=60):
        try:
            self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            check(False, f'{self.name} ended in time')
        check(self.proc.returncode == 0, f'{self.name} exits 0 (got {self.proc.returncode})')
        with open(self.err_path, encoding='utf-8', errors='replace') as f:
            clean_stderr(f.read(), self.name)


def xclip_out(target):
    return subprocess.run(['xclip', '-selection', 'clipboard', '-t', target, '-o'], capture_output=True,
                          timeout=60).stdout


def xclip_in(path):
    # xclip forks a server of the selection that lives until another owner takes it.
    subprocess.run(['xclip', '-selection', 'clipboard', '-t', 'KXCERTIFICATEDATA', '-i', path], check=True,
                   timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def take_clipboard():
    # Another owner: a holding kxcanvas copy ends at once.
    subprocess.run(['xclip', '-selection', 'clipboard', '-i'], input=b'text', check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run(kxcanvas, args):
    return subprocess.run([kxcanvas] + args, capture_output=True, timeout=120, encoding='utf-8', errors='replace')


def inner(kxcanvas, fixtures):
    os.environ['QT_QPA_PLATFORM'] = 'xcb'
    tmp = tempfile.mkdtemp(prefix='canvas-x11-')
    expected = (struct.pack('<iB4iB', 1, 1, 10, 20, 30, 40, 1) + struct.pack('<iB4i', 0xFFFFFF, 1, 1, 1, 1, 1))

    # 1. Copy, read through xclip.
    copy = Background(kxcanvas, ['copy', f'{fixtures}/canvas.tpl', '2', '--hold', '60'], tmp, 'copy-rect')
    check(copy.wait_for('ready'), 'copy prints ready')
    targets = xclip_out('TARGETS').decode().splitlines()
    check('KXCERTIFICATEDATA' in targets, 'TARGETS offers KXCERTIFICATEDATA')
    check(xclip_out('KXCERTIFICATEDATA') == expected, 'xclip reads the 43-byte block')
    take_clipboard()
    copy.finish()

    dump = os.path.join(tmp, 'pic.bin')
    copy = Background(kxcanvas, ['copy', f'{fixtures}/pic.tpl', '0', '--dump', dump, '--hold', '60'], tmp, 'copy-pic')
    check(copy.wait_for('ready'), 'picture copy prints ready')
    with open(dump, 'rb') as f:
        block = f.read()
    check(len(block) > 400000, f'the picture block is about 400 KB ({len(block)})')
    check(xclip_out('KXCERTIFICATEDATA') == block, 'xclip reads the picture block whole')
    take_clipboard()
    copy.finish()

    # 2. Paste what xclip owns.
    rect_bin = os.path.join(tmp, 'e.bin')
    with open(rect_bin, 'wb') as f:
        f.write(expected)
    xclip_in(rect_bin)
    pasted = os.path.join(tmp, 'p.tpl')
    r = run(kxcanvas, ['paste', pasted, '--wait', '5'])
    check(r.returncode == 0 and r.stdout.splitlines() == ['1 - 10 20 30 40'], f'paste prints the rectangle: {r.stdout!r}')
    clean_stderr(r.stderr, 'paste')
    with open(pasted, 'rb') as f:
        saved = f.read()
    check(saved[19] == 1 and struct.unpack_from('<4i', saved, 20) == (10, 20, 30, 40), 'the saved item 0 is the rectangle')

    # 3. Refused blocks.
    for n in range(1, 6):
        xclip_in(f'{fixtures}/clip-refused-{n}.bin')
        out = os.path.join(tmp, f'h{n}.tpl')
        r = run(kxcanvas, ['paste', out, '--wait', '5'])
        check(r.returncode == 3 and REFUSED in r.stderr and not os.path.exists(out),
              f'refused block {n}: exit 3, the message, no file (exit {r.returncode})')
        clean_stderr(r.stderr, f'paste of refused block {n}')

    # 4. Three processes, the clipboard holding text at first.
    take_clipboard()
    watch = Background(kxcanvas, ['watch', '10'], tmp, 'watch')
    check(watch.wait_for('canpaste 0'), 'the watcher is up')
    copy = Background(kxcanvas, ['copy', f'{fixtures}/canvas.tpl', '3', '--hold', '60'], tmp, 'copy-edit')
    check(copy.wait_for('ready'), 'edit copy prints ready')
    r = run(kxcanvas, ['paste', os.path.join(tmp, 'q.tpl'), '--base', f'{fixtures}/canvas.tpl', '--wait', '5'])
    check(r.returncode == 0 and r.stdout.splitlines() == ['3 Edit2 100 200 120 30'], f'paste names Edit2: {r.stdout!r}')
    clean_stderr(r.stderr, 'paste onto the base')
    take_clipboard()
    copy.finish()
    watch.finish()
    check(watch.lines()[:1] == ['canpaste 0'] and 'canpaste 1' in watch.lines(),
          f'the watcher heard the copy: {watch.lines()}')

    print('FAILED: ' + '; '.join(failures) if failures else 'all passed', flush=True)
    return 1 if failures else 0


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: canvas_clipboard_x11.py KXCANVAS FIXTURE_DIR')
    kxcanvas, fixtures = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if os.environ.get('KX_CANVAS_X11_INNER') == '1':
        return inner(kxcanvas, fixtures)
    env = dict(os.environ, KX_CANVAS_X11_INNER='1')
    return subprocess.run(['xvfb-run', '-a', '-s', '-screen 0 1024x768x24', sys.executable, os.path.abspath(__file__),
                           kxcanvas, fixtures], env=env, timeout=600).returncode


if __name__ == '__main__':
    sys.exit(main())
