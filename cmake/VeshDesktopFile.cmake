# Run at install time: writes the desktop entry with the installed program's
# absolute path (a desktop session's PATH may not hold ~/.local/bin), quoted as
# desktop entries want when the path needs it.
set(program "${CMAKE_INSTALL_PREFIX}/${VESH_INSTALL_BINDIR}/vesh-agent")
string(REPLACE "%" "%%" exec "${program}")
if(exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  # Inside quotes \ " ` $ take a backslash; the value's own escaping then doubles every backslash.
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\\\"" exec "${exec}")
  string(REPLACE "`" "\\\\`" exec "${exec}")
  string(REPLACE "$" "\\\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(VESH_DESKTOP_EXEC "${exec}")
set(out "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${VESH_INSTALL_DATADIR}/applications/vesh-agent.desktop")
configure_file("${VESH_DESKTOP_TEMPLATE}" "${out}" @ONLY)
message(STATUS "Installing: ${out}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${out}")
