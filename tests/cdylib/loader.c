/* Loads the library given as argv[1] with dlopen and calls into it.
 *
 *   loader LIB cycle   load, call, dlclose; twice (constructors run on each
 *                      load, the exit function inside each dlclose)
 *   loader LIB exit    load, call, return from main without dlclose (the
 *                      exit function runs at process exit)
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef unsigned (*u32_fn)(void);

static void *load(const char *path) {
  printf("loader: dlopen\n");
  void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == NULL) {
    printf("loader: dlopen failed: %s\n", dlerror());
    exit(1);
  }
  printf("loader: dlopen returned\n");
  return handle;
}

static u32_fn symbol(void *handle, const char *name) {
  void *sym = dlsym(handle, name);
  if (sym == NULL) {
    printf("loader: no symbol %s: %s\n", name, dlerror());
    exit(1);
  }
  u32_fn fn;
  memcpy(&fn, &sym, sizeof fn);
  return fn;
}

static void call(void *handle) {
  printf("loader: welm_cdylib_runs() = %u\n", symbol(handle, "welm_cdylib_runs")());
  printf("loader: welm_cdylib_sum() = %u\n", symbol(handle, "welm_cdylib_sum")());
}

static void unload(void *handle, const char *path) {
  printf("loader: dlclose\n");
  if (dlclose(handle) != 0) {
    printf("loader: dlclose failed: %s\n", dlerror());
    exit(1);
  }
  printf("loader: dlclose returned\n");
  void *still = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  printf("loader: library unloaded: %s\n", still == NULL ? "yes" : "no");
  if (still != NULL) dlclose(still);
}

int main(int argc, char **argv) {
  setvbuf(stdout, NULL, _IONBF, 0);
  if (argc != 3) {
    fprintf(stderr, "usage: %s LIBRARY cycle|exit\n", argv[0]);
    return 64;
  }
  const char *path = argv[1];
  if (strcmp(argv[2], "cycle") == 0) {
    for (int round = 1; round <= 2; ++round) {
      printf("loader: round %d\n", round);
      void *handle = load(path);
      call(handle);
      unload(handle, path);
    }
    printf("loader: main returns\n");
    return 0;
  }
  if (strcmp(argv[2], "exit") == 0) {
    void *handle = load(path);
    call(handle);
    printf("loader: main returns without dlclose\n");
    return 0;
  }
  fprintf(stderr, "unknown mode %s\n", argv[2]);
  return 64;
}
