/* The C runtime's own behaviour, for comparison with #[zarn] on Windows: an
 * atexit handler, then the program leaves by returning from main, by exit(3)
 * or by ExitProcess(3) (what Rust's std::process::exit calls).
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void handler(void) { printf("control: atexit handler ran\n"); }

int main(int argc, char **argv) {
  /* Unbuffered, to interleave with the DLL's own writes; binary, so that
   * lines end in "\n" as Rust's do, not "\r\n". */
  setvbuf(stdout, NULL, _IONBF, 0);
  _setmode(_fileno(stdout), _O_BINARY);
  atexit(handler);
  const char *mode = argc == 2 ? argv[1] : "return";
  if (strcmp(mode, "exit") == 0) {
    printf("control: exit(3)\n");
    exit(3);
  }
  if (strcmp(mode, "ExitProcess") == 0) {
    printf("control: ExitProcess(3)\n");
    ExitProcess(3);
  }
  printf("control: main returns\n");
  return 0;
}
