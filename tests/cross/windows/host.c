/* Loads plugin.dll (next to this program) with LoadLibraryW and calls into it.
 *
 *   host cycle   load, call, FreeLibrary; twice (constructors run on each
 *                load, the exit function inside each FreeLibrary)
 *   host exit    load, call, return from main without FreeLibrary (the
 *                exit function runs when the process ends)
 *   host ExitProcess  load, call, ExitProcess(3) without FreeLibrary
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

typedef unsigned (*u32_fn)(void);

static const wchar_t *const kPlugin = L"plugin.dll";

static HMODULE load(void) {
  printf("host: LoadLibraryW\n");
  HMODULE module = LoadLibraryW(kPlugin);
  if (module == NULL) {
    printf("host: LoadLibraryW failed: error %lu\n", GetLastError());
    exit(1);
  }
  printf("host: LoadLibraryW returned\n");
  return module;
}

static u32_fn symbol(HMODULE module, const char *name) {
  FARPROC proc = GetProcAddress(module, name);
  if (proc == NULL) {
    printf("host: no symbol %s: error %lu\n", name, GetLastError());
    exit(1);
  }
  u32_fn fn;
  memcpy(&fn, &proc, sizeof fn);
  return fn;
}

static void call(HMODULE module) {
  printf("host: plugin_runs() = %u\n", symbol(module, "plugin_runs")());
  printf("host: plugin_sum() = %u\n", symbol(module, "plugin_sum")());
}

static void unload(HMODULE module) {
  printf("host: FreeLibrary\n");
  if (!FreeLibrary(module)) {
    printf("host: FreeLibrary failed: error %lu\n", GetLastError());
    exit(1);
  }
  printf("host: FreeLibrary returned\n");
  printf("host: DLL unloaded: %s\n", GetModuleHandleW(kPlugin) == NULL ? "yes" : "no");
}

int main(int argc, char **argv) {
  /* Unbuffered, to interleave with the DLL's own writes; binary, so that
   * lines end in "\n" as Rust's do, not "\r\n". */
  setvbuf(stdout, NULL, _IONBF, 0);
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 2 && strcmp(argv[1], "cycle") == 0) {
    for (int round = 1; round <= 2; ++round) {
      printf("host: round %d\n", round);
      HMODULE module = load();
      call(module);
      unload(module);
    }
    printf("host: main returns\n");
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "exit") == 0) {
    HMODULE module = load();
    call(module);
    printf("host: main returns without FreeLibrary\n");
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "ExitProcess") == 0) {
    HMODULE module = load();
    call(module);
    printf("host: ExitProcess(3) without FreeLibrary\n");
    ExitProcess(3);
  }
  fprintf(stderr, "usage: %s cycle|exit|ExitProcess\n", argv[0]);
  return 64;
}
