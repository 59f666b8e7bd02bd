// A #[welm] static whose initializer starts threads that read it, and
// another static that those threads all read first, while it is not yet
// computed: each is computed once, every thread waits for the value and
// sees the same one.
extern crate welm;
use welm::welm;

use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread::{self, JoinHandle};
use std::time::Duration;

const THREADS: usize = 8;

static READERS: Mutex<Vec<JoinHandle<(usize, usize)>>> = Mutex::new(Vec::new());
static SLOW_RUNS: AtomicUsize = AtomicUsize::new(0);
static SHARED_RUNS: AtomicUsize = AtomicUsize::new(0);

#[welm]
static SLOW: Box<usize> = {
    SLOW_RUNS.fetch_add(1, Ordering::SeqCst);
    let mut readers = READERS.lock().unwrap();
    for _ in 0..THREADS {
        readers.push(thread::spawn(|| {
            let shared = SHARED.iter().sum::<usize>();
            // The address too: every thread must see the one value.
            (shared, &**SLOW as *const usize as usize + **SLOW)
        }));
    }
    // The threads are running by now, and waiting.
    thread::sleep(Duration::from_millis(100));
    Box::new(42)
};

// Read first by all the threads at once (declared after SLOW, so that its
// start-up function is likely to come later).
#[welm]
static SHARED: Vec<usize> = {
    SHARED_RUNS.fetch_add(1, Ordering::SeqCst);
    thread::sleep(Duration::from_millis(50));
    vec![7; 100]
};

fn main() {
    let expected = (700, &**SLOW as *const usize as usize + 42);
    let handles: Vec<_> = READERS.lock().unwrap().drain(..).collect();
    let seen: Vec<(usize, usize)> = handles.into_iter().map(|h| h.join().unwrap()).collect();
    println!("threads: {}, all saw the same values: {}", seen.len(), seen.iter().all(|s| *s == expected));
    println!("SLOW computed {} time(s), SHARED {} time(s)", SLOW_RUNS.load(Ordering::SeqCst), SHARED_RUNS.load(Ordering::SeqCst));
}
