#!/bin/sh
# Start-up time (process start to the main window's first paint) and resident memory after a few
# idle seconds: the player (offscreen, no service, empty history; then with a history that
# resumes a chapter) against a minimal Qt window showing Chinese text. Each program is
# installed once and started once before the measured runs. Runs alternate; the
# figures are the medians and their ratios. "engine at paint" counts the runs in which the
# media engine had loaded its plug-ins when the window was first painted (it should be 0).
# "content" is the time until the panels and play lists, built just after the first
# paint, are in place (the player's own figure; the minimal window has nothing to follow).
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

def engine_loaded(pid):
    # libvlc loads its plug-ins from its "plugins" folder when the first instance is made.
    try:
        with open("/proc/%d/maps" % pid) as f:
            return any("/vlc/plugins/" in line for line in f)
    except OSError:
        return False

def install(program, resume):
    # An installation folder with its own home, started once before it is measured: a
    # listener's usual start finds the files of the earlier starts in place.
    folder = tempfile.mkdtemp(prefix="aurelo-startup-")
    home = os.path.join(folder, "home")
    os.makedirs(home)
    exe = os.path.join(folder, os.path.basename(program))
    shutil.copy(program, exe)
    skin = os.path.join(os.path.dirname(program), "skin")
    if os.path.isdir(skin):  # the player's background, installed beside it
        shutil.copytree(skin, os.path.join(folder, "skin"))
    history(folder, resume)
    return folder, exe

def run(folder, exe, args, idle=idle):
    home = os.path.join(folder, "home")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_CONFIG_HOME=home + "/.config",
               XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
               XDG_DESKTOP_DIR=home + "/Desktop", QT_LOGGING_RULES="aurelo.shell.info=true",
               AURELO_SITE_BASE="http://127.0.0.1:9", AURELO_CATALOGUE_URL="http://127.0.0.1:9/x.asmx",
               AURELO_ACCOUNT_BASE="http://127.0.0.1:9", AURELO_INSTANCE_KEY="bench-%d" % os.getpid(),
               AURELO_VLC_ARGS="--aout=adummy --quiet")
    start = time.monotonic()
    p = subprocess.Popen([exe] + args, cwd=folder, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    ready = content = None
    early = False
    for line in p.stderr:
        if b"aurelo.shell: ready" in line:
            ready = time.monotonic() - start
            early = engine_loaded(p.pid)
            if b"bench_minimal_window" in exe.encode():
                break
        elif b"aurelo.shell: content built" in line:
            content = time.monotonic() - start
            break
    time.sleep(idle)
    rss = 0
    with open("/proc/%d/status" % p.pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024.0
    p.kill()
    p.wait()
    return ready * 1000.0, rss, early, (content or 0) * 1000.0

player = sys.argv[3]
minimal = os.path.join(build, "bin", "bench_minimal_window")
for resume in (False, True):
    base, ours = [], []
    minimal_install = install(minimal, False)
    player_install = install(player, resume)
    run(*minimal_install, [], idle=1.0)
    run(*player_install, ["ok"], idle=1.0)
    for _ in range(runs):
        base.append(run(*minimal_install, []))
        ours.append(run(*player_install, ["ok"]))
    for folder, _ in (minimal_install, player_install):
        shutil.rmtree(folder, ignore_errors=True)
    bt = statistics.median(r[0] for r in base); bm = statistics.median(r[1] for r in base)
    pt = statistics.median(r[0] for r in ours); pm = statistics.median(r[1] for r in ours)
    pc = statistics.median(r[3] for r in ours)
    early = sum(1 for r in ours if r[2])
    label = "resumed chapter" if resume else "empty history"
    print("%-16s first paint %6.0f ms vs %4.0f ms  ratio %.2f | content %4.0f ms | idle memory %5.1f MB vs %4.1f MB"
          "  ratio %.2f | engine at paint %d/%d" % (label, pt, bt, pt / bt, pc, pm, bm, pm / bm, early, runs))
PY
