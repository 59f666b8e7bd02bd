/* The pthread functions that Rust 1.96's std for wasm32-wasip1 links, for
 * Debian's wasi-libc from 2022, which has none. They behave like the
 * single-threaded stand-ins of later wasi-libc releases: attributes are
 * accepted and a thread cannot be created. */
#define WASI_EAGAIN 6
#define WASI_EINVAL 28

typedef struct attributes attributes;

int pthread_attr_init(attributes *attributes) {
  (void)attributes;
  return 0;
}

int pthread_attr_destroy(attributes *attributes) {
  (void)attributes;
  return 0;
}

int pthread_attr_setstacksize(attributes *attributes, unsigned long size) {
  (void)attributes;
  (void)size;
  return 0;
}

int pthread_create(void *thread, const attributes *attributes, void *(*start)(void *),
                   void *argument) {
  (void)thread;
  (void)attributes;
  (void)start;
  (void)argument;
  return WASI_EAGAIN;
}

int pthread_join(unsigned long thread, void **result) {
  (void)thread;
  (void)result;
  return WASI_EINVAL;
}

int pthread_detach(unsigned long thread) {
  (void)thread;
  return WASI_EINVAL;
}
