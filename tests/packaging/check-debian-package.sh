#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a scratch root with
# dpkg and checks that its files are where the desktop looks for them, that it names
# what the program needs at run time, and (when lintian is installed) that lintian
# finds no error in it. Skips (77) without the Debian package tools.
set -euo pipefail
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    exit 1
fi
deb=$(ls "$scratch"/out/quillbrook_*.deb)
root="$scratch/root"
dpkg -x "$deb" "$root"

passed=0
failed=0
check() {
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "FAILED: $what"
        failed=$((failed + 1))
    fi
}
has_line() { grep -qx -- "$2" "$1"; }

desktop="$root/usr/share/applications/org.quillbrook.Quillbrook.desktop"
mime="$root/usr/share/mime/packages/org.quillbrook.Quillbrook.xml"
check "the program is in usr/bin" test -x "$root/usr/bin/quillbrook"
check "the desktop file is in usr/share/applications" test -f "$desktop"
check "the backup file type is in usr/share/mime/packages" test -f "$mime"
check "the icon is in the hicolor theme" test -f "$root/usr/share/icons/hicolor/scalable/apps/org.quillbrook.Quillbrook.svg"
check "the copyright is in usr/share/doc/quillbrook" test -f "$root/usr/share/doc/quillbrook/copyright"
check "the changelog is in usr/share/doc/quillbrook" gzip -t "$root/usr/share/doc/quillbrook/changelog.Debian.gz"
check "the desktop file starts the installed program" has_line "$desktop" "Exec=quillbrook %U"
check "the desktop file names the installed icon" has_line "$desktop" "Icon=org.quillbrook.Quillbrook"
check "the desktop file opens the links and backups" \
    has_line "$desktop" "MimeType=x-scheme-handler/quillbrook;application/x-quillbrook-backup;"
check "the file type declares the backups" grep -q 'type="application/x-quillbrook-backup"' "$mime"
check "the file type matches .qbbackup" grep -q 'pattern="\*.qbbackup"' "$mime"
check "the program is stripped of its symbols" bash -c "! readelf -S '$root/usr/bin/quillbrook' | grep -q '\.symtab'"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6core6 libqt6widgets6 libqt6network6 libqt6svg6 libsqlite3-0 libpoppler-qt6-3 libtesseract5 \
    tesseract-ocr-fra libzip4 libqt6keychain1 libpam0g qt6-qpa-plugins; do
    check "it depends on $package" grep -Eq "(^|, )$package( |,|$)" <<<"$depends"
done
check "its package is named quillbrook" test "$(dpkg-deb -f "$deb" Package)" = quillbrook

if command -v lintian >/dev/null; then
    lintian --no-tag-display-limit "$deb" >"$scratch/lintian.log" 2>&1 || true
    if grep -q '^E:' "$scratch/lintian.log"; then
        grep '^E:' "$scratch/lintian.log"
        failed=$((failed + 1))
        echo "FAILED: lintian finds errors"
    else
        passed=$((passed + 1))
    fi
else
    echo "lintian is not installed: its check is skipped"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
