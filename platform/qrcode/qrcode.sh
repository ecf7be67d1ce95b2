#!/bin/sh
# qrcode: writes a QR code as a PNG picture. The till calls it as
#   qrcode -o FILE -s MODULE_PIXELS -l L|M|Q|H DATA
# Debian's qrencode takes exactly these options (and writes PNG by default), so it does the work.
exec qrencode "$@"
