#!/bin/sh
# Installs the phone package on every PC of a computer room from the class
# server, over ssh as root with a key, and gives each PC its name.
#   sh roll-out.sh PHONE-DEB SERVER-ADDRESS PC-LIST [ROOM]
# PHONE-DEB       the phone package, e.g. kurivo_0.1.0+200.g1a2b3c4_amd64.deb
# SERVER-ADDRESS  the class server as the phones reach it, e.g. 192.168.1.20:8080
# PC-LIST         a file with one PC a line: its address and its new name,
#                 e.g. "192.168.1.101 PC01"; '#' starts a comment
# ROOM            the computer room's name, for a server of several rooms
# Each PC gets the package (with the Japanese input method), its url.txt from
# the answers below (debconf), the computer name and the same name in
# /etc/hosts. A PC that fails is named at the end; the others go on.
# A PC's host key is taken on its first connection (and a changed one refused),
# so that 40 PCs need no "yes" each. Its messages are in Japanese, for the
# teacher who runs it.
set -u
[ $# -ge 3 ] || { sed -n '2,12s/^# \{0,1\}//p' "$0" >&2; exit 2; }
deb=$1 server=$2 list=$3 room=${4:-}
[ -f "$deb" ] || { echo "ファイルがありません: $deb" >&2; exit 2; }
[ -f "$list" ] || { echo "ファイルがありません: $list" >&2; exit 2; }
name_ok='^[A-Za-z0-9][A-Za-z0-9-]{0,14}$'
failed=
while read -r address name rest; do
    case "$address" in ''|'#'*) continue ;; esac
    if ! printf '%s\n' "$name" | grep -Eq "$name_ok"; then
        echo "$address: 名前「$name」は、半角の英字・数字・「-」の 1〜15 文字にしてください" >&2
        failed="$failed $address"
        continue
    fi
    echo "== $address ($name) に入れています（1 台に数分かかります）"
    # -n and </dev/null: ssh and scp must not read the rest of the list.
    if scp -q -o BatchMode=yes -o StrictHostKeyChecking=accept-new "$deb" "root@$address:/tmp/kurivo.deb" </dev/null &&
       ssh -n -o BatchMode=yes -o StrictHostKeyChecking=accept-new "root@$address" "set -e
            printf 'kurivo kurivo/server string %s\nkurivo kurivo/room string %s\n' '$server' '$room' | debconf-set-selections
            DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
                /tmp/kurivo.deb fcitx5-mozc fcitx5-frontend-qt6 fcitx5-config-qt im-config >/dev/null
            rm -f /tmp/kurivo.deb
            # Without a running systemd and D-Bus (a minimal install), by hand.
            hostnamectl set-hostname '$name' 2>/dev/null || { echo '$name' >/etc/hostname; hostname '$name'; }
            if grep -q '^127\.0\.1\.1[[:space:]]' /etc/hosts; then
                sed -i 's/^127\.0\.1\.1[[:space:]].*/127.0.1.1\t$name/' /etc/hosts
            else
                printf '127.0.1.1\t%s\n' '$name' >>/etc/hosts
            fi
            echo \"  \$(hostname): \$(head -n 1 /etc/kurivo/url.txt)\""; then
        :
    else
        echo "$address: うまくいきませんでした" >&2
        failed="$failed $address"
    fi
done <"$list"
if [ -n "$failed" ]; then
    echo "終わらなかった PC:$failed" >&2
    exit 1
fi
echo "すべての PC が終わりました"
