/* __fprintf_chk for LLVM's unwinder (Debian's libunwind.a, built with
 * glibc's _FORTIFY_SOURCE) in a static musl program: musl has no fortified
 * functions, so the call goes to fprintf's own. */
#include <stdarg.h>
#include <stdio.h>

int __fprintf_chk(FILE *stream, int flag, const char *format, ...);

int __fprintf_chk(FILE *stream, int flag, const char *format, ...) {
  (void)flag;
  va_list arguments;
  va_start(arguments, format);
  int written = vfprintf(stream, format, arguments);
  va_end(arguments);
  return written;
}
