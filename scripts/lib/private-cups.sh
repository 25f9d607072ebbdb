# Sourced by the scripts: the configuration of a private CUPS server that
# listens only on a socket of its own and lets anyone do anything.
#
#   write_private_cups_conf DIR DATADIR
#       writes DIR/cupsd.conf and DIR/cups-files.conf; the socket is DIR/sock,
#       logs, state and spool live below DIR, DATADIR is CUPS's data directory
#       (where it finds its models); DIR/log and DIR/tmp must exist.

write_private_cups_conf() {
  local cups="$1" data="$2"
  cat >"$cups/cupsd.conf" <<CONF
Listen $cups/sock
Browsing Off
WebInterface No
DefaultAuthType None
<Policy default>
  <Limit All>
    Order Allow,Deny
    Allow all
  </Limit>
</Policy>
CONF
  cat >"$cups/cups-files.conf" <<CONF
ServerRoot $cups
StateDir $cups/state
CacheDir $cups/cache
RequestRoot $cups/spool
TempDir $cups/tmp
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
ServerBin /usr/lib/cups
DataDir $data
User lp
Group lp
SystemGroup root
CONF
}
