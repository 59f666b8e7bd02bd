# The exit status and the streams of welm-expand, one case per call:
#   cmake -DEXPAND=<welm-expand> -DWORK=<scratch directory> -P welm_expand_test.cmake
cmake_minimum_required(VERSION 3.20)

file(MAKE_DIRECTORY "${WORK}")

# expect(<name> <input text> <status> <text on stdout> <text on stderr> [ARGS...]):
# the input goes to standard input; "" expects the stream to be empty, any
# other text must stand in it.
function(expect name input status out err)
  file(WRITE "${WORK}/${name}.rs" "${input}")
  execute_process(COMMAND "${EXPAND}" ${ARGN}
    INPUT_FILE "${WORK}/${name}.rs"
    RESULT_VARIABLE got_status OUTPUT_VARIABLE got_out ERROR_VARIABLE got_err)
  set(problems "")
  if(NOT got_status STREQUAL status)
    string(APPEND problems " status ${got_status}, expected ${status};")
  endif()
  foreach(stream out err)
    if("${${stream}}" STREQUAL "")
      if(NOT "${got_${stream}}" STREQUAL "")
        string(APPEND problems " std${stream} should be empty;")
      endif()
    else()
      string(FIND "${got_${stream}}" "${${stream}}" at)
      if(at EQUAL -1)
        string(APPEND problems " std${stream} lacks `${${stream}}`;")
      endif()
    endif()
  endforeach()
  if(problems)
    message(SEND_ERROR "${name}:${problems}\nstdout:\n${got_out}\nstderr:\n${got_err}")
  endif()
endfunction()

set(fn "fn boot() {}")
expect(expansion "${fn}" 0 "extern fn boot() {}" "")
expect(zarn "${fn}" 0 "static boot___rust_zarn___mod:" "" --zarn)
expect(tokens "${fn}" 0 "ident boot input:1" "" --tokens)
expect(used_linker "${fn}" 0 "#[used(linker)]" "" --used-linker)
# The attribute's arguments: a priority's numbered section, a refused one's
# compile error in front of the expansion.
expect(arguments "${fn}" 0 "link_section = \".init_array.00200\"" "" --args "priority = 200")
expect(refused_argument "${fn}" 0 "::core::compile_error! {" "" --args "priority = 7")
expect(dash_is_stdin "${fn}" 0 "extern fn boot() {}" "" -)
expect(file_argument "" 0 "extern fn boot() {}" "" "${WORK}/expansion.rs")
# An item that does not parse: the compile error on stdout, status 1.
expect(parse_error "static X: u8 = 1;" 1 "::core::compile_error! {" "" --zarn)
expect(empty_input "" 1 "::core::compile_error!" "")
# A refused item: its compile error, then the item as written, on stdout,
# status 2.
expect(refused "pub fn f() {}" 2
  "\"#[welm] methods must not have visibility modifiers\"\n}\npub fn f() {}" "")
expect(refused_zarn "fn f(x: u8) {}" 2
  "\"#[zarn] methods may not have parameters\"\n}\nfn f(x: u8) {}" "" --zarn)
# Usage errors and unreadable input: status 64.
expect(unknown_flag "${fn}" 64 "" "usage: welm-expand" --bogus)
expect(two_files "${fn}" 64 "" "usage: welm-expand" a.rs b.rs)
expect(missing_file "${fn}" 64 "" "cannot read ${WORK}/missing.rs" "${WORK}/missing.rs")
expect(does_not_lex "fn f() { \"open" 64 "" "welm-expand: line 1, column")
expect(arguments_do_not_lex "${fn}" 64 "" "welm-expand: --args: line 1, column" --args "\"open")
expect(arguments_without_text "${fn}" 64 "" "usage: welm-expand" --args)
