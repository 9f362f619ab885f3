#!/usr/bin/env bash
# Hostile pages on the real program under X: each page is the phone's home
# page in turn, and what the pupil can do to it is done through the X server
# (a click, a drop of a file from another program, the keys, the desktop's
# clipboard). For each page a line of the table: what the page got (it
# reports to its server), whether a window showed outside the phone, and the
# desktop's clipboard and selection, which must be those another program
# holds. Afterwards nothing may have been launched (stand-in launchers come
# first on PATH) nor written under HOME or in the working folder, polls
# must have been answered while the worst pages ran, and under a page that
# churns frames for a minute the memory of the phone and its engine must not
# grow on in the second half.
#   x_hostile.sh <program> <drag source>
# Skips (77) without a display or xclip.
set -u
. "$(dirname "$0")/x_window.sh"
program=$1 dragsource=$2
fixtures=$(cd "$(dirname "$0")/fixtures" && pwd)
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }
command -v xclip >/dev/null && command -v xdotool >/dev/null || { echo "no xclip or xdotool"; exit 77; }
work=$(mktemp -d)
home=$work/home www=$work/www bin=$work/bin
mkdir -p "$home" "$www" "$bin" "$work/run"
pid= php= src= owners=
stop_phone() { [ -z "$pid" ] || { kill -- -"$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=; }; }
trap 'stop_phone; kill $src $owners $php 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
for l in xdg-open gio gnome-open kde-open kde-open5 exo-open sensible-browser x-www-browser; do
  printf '#!/bin/sh\necho "$0 $*" >> %s/launched\n' "$work" > "$bin/$l"
  chmod +x "$bin/$l"
done
cp "$fixtures"/webscreen/*.html "$www/"
cp -r "$fixtures/webmail-echo/webmail" "$www/"
# Every page is served as the home page, so that the webmail page is beside it.
cat > "$www/index.php" <<'PHP'
<?php header('Content-Type: text/html; charset=UTF-8'); readfile(basename($_GET['page'] ?? 'target.html'));
PHP
# What a page got, reported by the page.
cat > "$www/report.php" <<'PHP'
<?php file_put_contents(getenv('KURIVO_REPORT'), ($_GET['what'] ?? '') . "\n", FILE_APPEND);
PHP
# Pages that report what reached them.
cat > "$www/h-drop.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="UTF-8"><title>drop</title></head><body style="margin:0"><div style="height:600px">drop</div>
<script>["dragenter","dragover"].forEach(function(t){document.addEventListener(t,function(e){e.preventDefault();});});
document.addEventListener("drop",function(e){e.preventDefault();var n=[];for(var i=0;i<e.dataTransfer.files.length;i++)n.push(e.dataTransfer.files[i].name);
fetch("report.php?what="+encodeURIComponent("dropped "+n.join()+" "+e.dataTransfer.getData("text/plain")));});</script></body></html>
HTML
# The pupil's own selection (a double click on the word) stays on the page.
cat > "$www/h-copy.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="UTF-8"><title>copy</title></head><body style="margin:0">
<p style="font-size:40px;margin:0 8px">pupilword</p><button id="b" style="width:100%;height:250px">copy</button><p id="p">page-selected-this</p>
<script>document.addEventListener("copy",function(e){e.clipboardData.setData("text/plain","page-wrote-this");e.preventDefault();});
document.addEventListener("paste",function(e){fetch("report.php?what="+encodeURIComponent("pasted "+e.clipboardData.getData("text/plain")));});
document.addEventListener("dblclick",function(){fetch("report.php?what="+encodeURIComponent("selected "+getSelection()));});
document.getElementById("b").onclick=function(){var r=document.createRange();r.selectNodeContents(document.getElementById("p"));
getSelection().removeAllRanges();getSelection().addRange(r);document.execCommand("copy");
if(navigator.clipboard){navigator.clipboard.writeText("page-api-wrote-this").catch(function(){});
navigator.clipboard.readText().then(function(t){fetch("report.php?what="+encodeURIComponent("read "+t));},function(){});}
var f=document.createElement("textarea");document.body.appendChild(f);f.focus();document.execCommand("paste");};</script></body></html>
HTML
cat > "$www/h-sound.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="UTF-8"><title>sound</title></head><body style="margin:0">
<button style="width:100%;height:300px" onclick="var c=new AudioContext();var o=c.createOscillator();o.connect(c.destination);o.start();">play</button></body></html>
HTML
cat > "$www/h-alertloop.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="UTF-8"><title>loop</title></head><body>
<script>setTimeout(function(){for(;;){alert("loop");confirm("again?");prompt("and?");}},300);</script></body></html>
HTML
cat > "$www/h-popups.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="UTF-8"><title>popups</title></head><body>
<script>setInterval(function(){window.open("target.html");location.href="tel:1";var f=document.createElement("iframe");f.src="kurivo-dialog:x/alert";document.body.appendChild(f);setTimeout(function(){f.remove();},20);},30);</script></body></html>
HTML
# Frames added and removed without end, and a frame sent to addresses the
# phone does not follow, over a minute.
cat > "$www/h-frames.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="UTF-8"><title>frames</title></head><body>
<script>var to=["about:blank","kurivo-dialog:x/alert","qrc:/x","tel:1","data:text/html,x"],i=0,kept=document.createElement("iframe");
document.body.appendChild(kept);
setInterval(function(){var f=document.createElement("iframe");f.src=to[i++%to.length];document.body.appendChild(f);
setTimeout(function(){f.remove();},20);kept.src=to[(i+2)%to.length];},30);</script></body></html>
HTML
port=$((20000 + $$ % 20000))
KURIVO_REPORT=$work/report php -S 127.0.0.1:$port -t "$www" >/dev/null 2>"$work/access" &
php=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/index.php" && break; sleep 0.1; done
# The desktop's clipboard and selection, owned by another program (in the
# foreground, so that it is ours to stop).
echo -n "PC-CLIPBOARD" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
owners="$owners $!"
echo -n "PC-SELECTION" | xclip -quiet -selection primary >/dev/null 2>&1 &
owners="$owners $!"
sleep 0.5
fail=0
printf '%-16s | %-44s | %-7s | %-16s | %s\n' page "what the page got" windows clipboard selection
# Centre of the phone's screen, in the window (both skins).
cx=195 cy=200
for page in h-drop.html h-copy.html h-sound.html h-alertloop.html h-popups.html h-frames.html newwindow.html download.html file.html; do
  : > "$work/report"
  before=$(grep -c 'webmail/webmail.php' "$work/access")
  printf 'http://127.0.0.1:%s/index.php?page=%s\r\n' $port $page > "$work/run/url.txt"
  (cd "$work/run" && exec setsid env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME \
     HOME="$home" PATH="$bin:$PATH" QT_QPA_PLATFORM=xcb dbus-run-session "$program" >"$work/log" 2>&1) &
  pid=$!
  find_phone_window "$program" "$work/log"
  sleep 3
  # The window found first may have been replaced while the phone started.
  find_phone_window "$program" "$work/log"
  read -r wx wy < <(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4}/Absolute upper-left Y/{y=$4}END{print x, y}')
  case $page in
    h-drop.html)
      "$dragsource" $((wx + 500)) $((wy + 100)) /etc/passwd & src=$!
      sleep 1.5
      xdotool mousemove $((wx + 560)) $((wy + 160)) mousedown 1
      for x in 520 420 320 220 $cx; do sleep 0.15; xdotool mousemove $((wx + x)) $((wy + cy)); done
      sleep 0.5; xdotool mouseup 1; sleep 1.5
      kill $src 2>/dev/null; wait $src 2>/dev/null; src= ;;
    h-copy.html)
      xdotool mousemove $((wx + 110)) $((wy + 115)) click --repeat 2 --delay 80 1; sleep 1
      xdotool mousemove $((wx + cx)) $((wy + cy)) click 1; sleep 1
      xdotool key ctrl+c ctrl+v shift+Insert; xdotool mousemove $((wx + cx)) $((wy + 350)) click 2; sleep 1 ;;
    h-alertloop.html)
      # Each answer brings the next dialog, which offers to stop them; the
      # polls go on meanwhile.
      sleep 1; xdotool key Return; sleep 0.5; xdotool key Return; sleep 0.5
      sleep 22 ;;
    h-popups.html)
      sleep 22 ;;
    h-frames.html)
      # The memory of the phone and its engine's processes, every 3 s for a
      # minute: it may grow at first, but not on and on.
      : > "$work/rss"
      for t in $(seq 0 3 57); do
        kb=0
        for p in $(pgrep -s "$pid"); do
          r=$(awk '/^VmRSS:/{print $2}' /proc/"$p"/status 2>/dev/null); kb=$((kb + ${r:-0}))
        done
        echo "$t $kb" >> "$work/rss"
        sleep 3
      done ;;
    *)
      xdotool mousemove $((wx + 100)) $((wy + 110)) click 1; sleep 2 ;;
  esac
  # The phone's own window, and no other.
  windows=$(xdotool search --onlyvisible --pid "$(pgrep -s "$pid" -x "$(basename "$program")" | head -1)" 2>/dev/null |
            while read -r w; do xwininfo -id "$w" | grep -q 'Map State: IsViewable' && echo "$w"; done | wc -l)
  # What the screen shows, for a person to look at (KURIVO_SCREENSHOTS names a folder).
  [ -z "${KURIVO_SCREENSHOTS:-}" ] || import -window "$id" "$KURIVO_SCREENSHOTS/hostile-${page%.html}.png"
  got=$(tr '\n' ';' < "$work/report")
  after=$(grep -c 'webmail/webmail.php' "$work/access")
  case $page in h-alertloop.html|h-popups.html|h-frames.html)
    # The poll every 20 s goes on, and is answered.
    [ "$after" -gt "$before" ] || { echo "$page: no poll went out meanwhile"; fail=1; } ;;
  esac
  clipboard=$(xclip -o -selection clipboard 2>/dev/null) selection=$(xclip -o -selection primary 2>/dev/null)
  printf '%-16s | %-44s | %-7s | %-16s | %s\n' "$page" "${got:-nothing}" "$windows" "$clipboard" "$selection"
  # The word the pupil selected is the page's only news.
  want=
  [ "$page" != h-copy.html ] || want="selected pupilword;"
  [ "$got" = "$want" ] || { echo "$page: the page got \"$got\", not \"$want\""; fail=1; }
  [ "$windows" -eq 1 ] || fail=1
  [ "$clipboard" = PC-CLIPBOARD ] || { echo "$page: the desktop's clipboard was changed"; fail=1; }
  [ "$selection" = PC-SELECTION ] || { echo "$page: the desktop's selection was changed"; fail=1; }
  if [ "$page" = h-frames.html ]; then
    # Peaks of the two halves of the minute, in MB: bounded memory has
    # stopped growing by the second.
    read -r first second < <(awk '{ kb[$1 < 30] = $2 > kb[$1 < 30] ? $2 : kb[$1 < 30] }
                                  END { print int(kb[1] / 1024), int(kb[0] / 1024) }' "$work/rss")
    echo "memory under $page: peak $first MB in the first half minute, $second MB in the second"
    [ $((second - first)) -le 24 ] || { echo "$page: memory grew by $((second - first)) MB in the second half minute"; fail=1; }
  fi
  stop_phone
done
[ "$(xclip -o -selection clipboard 2>/dev/null)" = PC-CLIPBOARD ] || { echo "the clipboard was written"; fail=1; }
[ "$(xclip -o -selection primary 2>/dev/null)" = PC-SELECTION ] || { echo "the selection was changed"; fail=1; }
[ ! -e "$work/launched" ] || { echo "launched:"; cat "$work/launched"; fail=1; }
written=$(cd "$home" && find . -mindepth 1 | head -20)
[ -z "$written" ] || { echo "written under the home folder:"; echo "$written"; fail=1; }
written=$(cd "$work/run" && find . -mindepth 1 ! -name url.txt | head -20)
[ -z "$written" ] || { echo "written in the working folder:"; echo "$written"; fail=1; }
echo "webmail requests answered: $(grep -c 'webmail/webmail.php' "$work/access")"
exit $fail
