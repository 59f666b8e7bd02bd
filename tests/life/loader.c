/* Loads the cdylib form of life.rs with dlopen, calls its `main`
 * (welm_life_main) and unloads it, so that its #[zarn] function runs inside
 * dlclose:
 *
 *   loader LIBRARY ARGUMENT...
 *
 * The library is loaded into the global scope (RTLD_GLOBAL), where the
 * plugin's dlsym(RTLD_DEFAULT, ...) looks for the program's symbols. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s LIBRARY ARGUMENT...\n", argv[0]);
    return 64;
  }
  void *handle = dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
  if (handle == NULL) {
    fprintf(stderr, "loader: dlopen failed: %s\n", dlerror());
    return 65;
  }
  void *symbol = dlsym(handle, "welm_life_main");
  if (symbol == NULL) {
    fprintf(stderr, "loader: no welm_life_main: %s\n", dlerror());
    return 65;
  }
  void (*life_main)(void);
  memcpy(&life_main, &symbol, sizeof life_main);
  life_main();
  if (dlclose(handle) != 0) {
    fprintf(stderr, "loader: dlclose failed: %s\n", dlerror());
    return 65;
  }
  return 0;
}
