#!/bin/sh
# Start-up time (process start to the main window shown) and resident memory after a few
# idle seconds: the player (offscreen, no service, empty history; then with a history that
# resumes a chapter) against a minimal Qt window showing Chinese text. Runs alternate; the
# figures are the medians and their ratios.
# Usage: bench/startup/run.sh [build-folder [runs [player]]]; player: another AureloPlayer
# to measure instead of the build folder's own (for example an earlier build).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-7}
cmake --build "$build" --target AureloPlayer bench_minimal_window -j2 >/dev/null
exec python3 - "$build" "$runs" "${3:-$build/bin/AureloPlayer}" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time

build, runs = sys.argv[1], int(sys.argv[2])
idle = 3.0

def history(folder, resume):
    os.makedirs(os.path.join(folder, "ZRRecord"), exist_ok=True)
    if not resume:
        return
    # A chapter on a closed loopback port: the engine starts, the stream never answers.
    with open(os.path.join(folder, "ZRRecord", "history"), "w") as f:
        f.write('<?xml version="1.0"?>\n<library>\n <book id="0" title="书" bookid="1">\n'
                '  <name namevalue="一" urlvalue="http://127.0.0.1:9/1.mp3" index="0"/>\n </book>\n'
                ' <curr_play curr_name="一" curr_url="http://127.0.0.1:9/1.mp3" sec="100"/>\n</library>\n')

def run(program, args, resume=False):
    folder = tempfile.mkdtemp(prefix="aurelo-startup-")
    home = os.path.join(folder, "home")
    os.makedirs(home)
    exe = os.path.join(folder, os.path.basename(program))
    shutil.copy(program, exe)
    history(folder, resume)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_CONFIG_HOME=home + "/.config",
               XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
               XDG_DESKTOP_DIR=home + "/Desktop", QT_LOGGING_RULES="aurelo.shell.info=true",
               AURELO_SITE_BASE="http://127.0.0.1:9", AURELO_CATALOGUE_URL="http://127.0.0.1:9/x.asmx",
               AURELO_ACCOUNT_BASE="http://127.0.0.1:9", AURELO_INSTANCE_KEY="bench-%d" % os.getpid(),
               AURELO_VLC_ARGS="--aout=adummy --quiet")
    start = time.monotonic()
    p = subprocess.Popen([exe] + args, cwd=folder, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    ready = None
    for line in p.stderr:
        if b"aurelo.shell: ready" in line:
            ready = time.monotonic() - start
            break
    time.sleep(idle)
    rss = 0
    with open("/proc/%d/status" % p.pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024.0
    p.kill()
    p.wait()
    shutil.rmtree(folder, ignore_errors=True)
    return ready * 1000.0, rss

player = sys.argv[3]
minimal = os.path.join(build, "bin", "bench_minimal_window")
for resume in (False, True):
    base, ours = [], []
    for _ in range(runs):
        base.append(run(minimal, []))
        ours.append(run(player, ["ok"], resume))
    bt = statistics.median(t for t, _ in base); bm = statistics.median(m for _, m in base)
    pt = statistics.median(t for t, _ in ours); pm = statistics.median(m for _, m in ours)
    label = "resumed chapter" if resume else "empty history"
    print("%-16s start-up %6.0f ms vs %4.0f ms  ratio %.2f | idle memory %5.1f MB vs %4.1f MB  ratio %.2f"
          % (label, pt, bt, pt / bt, pm, bm, pm / bm))
PY
