// Real-world-style Rust items for parser_test.cpp: each chunk below is one
// item, headed by `// ---- Kind` (the ItemKind the parser must report).
// Every chunk is valid Rust for the parser of some edition.
// ---- Function
#[inline]
pub fn new() -> Self {
    Self { inner: Vec::new(), len: 0 }
}
// ---- Function
/// Returns the number of elements.
#[must_use]
#[inline(always)]
pub const fn len(&self) -> usize {
    self.len
}
// ---- Function
pub fn with_capacity_in<A: Allocator + Clone>(capacity: usize, alloc: A) -> Result<Vec<T, A>, TryReserveError>
where
    T: Sized,
{
    let mut v = Vec::new_in(alloc);
    v.try_reserve(capacity)?;
    Ok(v)
}
// ---- Function
pub(crate) unsafe fn from_raw_parts<'a, T>(data: *const T, len: usize) -> &'a [T] {
    debug_assert!(!data.is_null());
    &*ptr::slice_from_raw_parts(data, len)
}
// ---- Function
#[no_mangle]
pub unsafe extern "C" fn rust_eh_personality(version: c_int, actions: _Unwind_Action, exception_class: u64, exception_object: *mut _Unwind_Exception, context: *mut _Unwind_Context) -> _Unwind_Reason_Code {
    imp::personality(version, actions, exception_class, exception_object, context)
}
// ---- Function
#[unsafe(no_mangle)]
pub extern "C" fn init_module() {}
// ---- Function
pub async fn fetch(client: &Client, url: impl IntoUrl + Send) -> Result<Bytes, Error> {
    let resp = client.get(url).send().await?;
    resp.bytes().await
}
// ---- Function
pub const unsafe fn transmute_copy<Src, Dst>(src: &Src) -> Dst {
    unsafe { ptr::read_unaligned(src as *const Src as *const Dst) }
}
// ---- Function
pub fn for_each<F>(&mut self, mut f: F)
where
    F: for<'a> FnMut(&'a K, &'a mut V),
{
    for (k, v) in self.iter_mut() {
        f(k, v);
    }
}
// ---- Function
fn split_at((a, b): (usize, usize), Point { x, y }: Point, [first, .., last]: [u8; 4], &(ref p, _): &(u8, u8), _: ()) -> usize {
    a + b + x + y + first as usize + last as usize + *p as usize
}
// ---- Function
pub unsafe extern "C" fn printf_like(fmt: *const c_char, mut args: ...) -> c_int {
    vprintf(fmt, args.as_va_list())
}
// ---- Function
fn main() {
    println!("Hello, world!");
}
// ---- Function
pub fn parse<'de, D>(deserializer: D) -> Result<Option<u64>, D::Error>
where
    D: serde::Deserializer<'de>,
{
    Option::<u64>::deserialize(deserializer)
}
// ---- Function
fn call_with_one<F>(some_closure: F) -> i32 where F: Fn(i32) -> i32 {
    some_closure(1)
}
// ---- Function
pub fn into_boxed(self: Box<Self>) -> Box<dyn Any + Send + Sync + 'static> {
    self
}
// ---- Function
fn takes_ref_mut_self(&'a mut self, other: &Self) -> bool { true }
// ---- Function
#[cfg(all(unix, not(target_os = "macos")))]
#[allow(clippy::too_many_arguments)]
pub(super) fn spawn<T: Send + 'static, F: FnOnce() -> T + Send + 'static>(f: F) -> JoinHandle<T> {
    Builder::new().spawn(f).expect("failed to spawn thread")
}
// ---- Function
pub fn sum<const N: usize>(xs: [u32; N]) -> u32 {
    xs.iter().sum()
}
// ---- Function
pub fn iter(&self) -> impl Iterator<Item = (&K, &V)> + '_ {
    self.entries.iter().map(|e| (&e.key, &e.value))
}
// ---- Function
fn captures<'a, T>(x: &'a T) -> impl Sized + use<'a, T> {
    x
}
// ---- Function
pub fn never_returns() -> ! {
    loop {}
}
// ---- Function
fn apply(f: fn(u8) -> u8, g: unsafe extern "C" fn(*mut c_void, ...) -> i32, h: for<'a> fn(&'a str) -> &'a str) {}
// ---- Function
pub fn qualified<I: Iterator>(it: I) -> Option<<I as Iterator>::Item> where <I as Iterator>::Item: Clone {
    it.into_iter().next()
}
// ---- Function
pub extern "system" fn DllMain(hinst: HINSTANCE, reason: DWORD, _reserved: LPVOID) -> BOOL {
    TRUE
}
// ---- Function
#[tokio::main(flavor = "current_thread")]
async fn main() -> Result<(), Box<dyn std::error::Error>> {
    Ok(())
}
// ---- Function
#[test]
#[should_panic(expected = "overflow")]
fn test_overflow() {
    let _ = u8::MAX + 1;
}
// ---- Function
pub fn r#match(r#in: &str) -> bool { r#in.is_empty() }
// ---- Function
fn generic_defaults<T: Default = u8>() {}
// ---- Function
pub fn lifetimes<'a: 'b, 'b, T: ?Sized + 'a>(x: &'a T, y: &'b T) -> &'b T where 'a: 'b, T: 'b, { y }
// ---- Function
fn with_attrs(#[allow(unused)] x: u8, #[cfg(feature = "y")] y: u16) {}
// ---- Function
pub fn array_len() -> [u8; 4 * core::mem::size_of::<u32>()] { [0; 16] }
// ---- Function
fn trait_objects(a: &dyn Fn(&str) -> String, b: Box<dyn FnMut() + Send + '_>, c: &mut (dyn Write + Unpin)) {}
// ---- Function
pub fn raw_pointers(p: *const u8, q: *mut *mut c_void, r: *const [u8]) {}
// ---- Function
fn tuples(t: (u8,), u: (), v: ((u8, u16), [u32; 2])) -> (bool, char) { (true, 'a') }
// ---- Function
pub fn turbofish() -> Vec<u8> { Vec::<u8>::with_capacity(10) }
// ---- Function
fn comparison_in_body() -> bool { let a = 1; a < 2 && a >> 1 == 0 }
// ---- Function
fn nested_generics() -> HashMap<String, Vec<Option<Box<dyn Fn() -> Result<(), ()>>>>> { HashMap::new() }
// ---- Function
pub fn closure_ret() -> impl Fn(u32) -> Box<dyn Fn(u32) -> u32> { |x| Box::new(move |y| x + y) }
// ---- Function
fn assoc_bounds<I>(iter: I) where I: IntoIterator<Item: Copy + Debug, IntoIter: ExactSizeIterator> {}
// ---- Function
fn gat<T: LendingIterator<Item<'static> = &'static str>>(t: T) {}
// ---- Function
fn const_args(a: Foo<3>, b: Foo<{ N + 1 }>, c: Foo<-1>, d: Foo<true>, e: Foo<'a', "s">) {}
// ---- Function
fn macro_types(a: ty_macro!(u8), b: Vec<mac![x]>) {}
// ---- Function
pub fn self_paths(x: self::A, y: super::B, z: crate::c::D, w: Self, v: <Self as Tr>::Out) {}
// ---- Function
pub fn tilde_const<T: ~const Default>() -> T { T::default() }
// ---- Function
fn paren_bounds<T: (Clone) + ?Sized>(x: Box<T>) {}
// ---- Function
pub gen fn numbers() -> i32 { yield 1; }
// ---- Function
pub async unsafe fn async_unsafe() {}
// ---- Function
extern "C" fn callback(data: *mut c_void) {}
// ---- Function
extern fn old_style_extern() {}
// ---- Function
default fn specialized(&self) {}
// ---- Function
pub fn rtn<T>() where T: Trait<method(..): Send> {}
// ---- Function
fn bare_trait_objects(x: Box<Error + Send + Sync>, y: &Trait) -> Box<Fn(u8) -> u8 + 'static> { loop {} }
// ---- Function
fn dyn_as_name(dyn: u8) -> dyn::Type { loop {} }
// ---- Function
pub fn where_trailing<T>() where T: Clone, Vec<T>: Debug + , {}
// ---- Function
pub fn pattern_params(mut x: u8, ref y: u8, ref mut z: u8, (mut a, b): (u8, u8), (E::V(c) | E::W(c)): E, 0..=9: u8) {}
// ---- Static
pub static GLOBAL: AtomicUsize = AtomicUsize::new(0);
// ---- Static
static mut COUNTER: u32 = 0;
// ---- Static
#[used]
#[link_section = ".init_array"]
static INIT: extern "C" fn() = init;
// ---- Static
pub static NAMES: &[&str] = &["a", "b", "c"];
// ---- Static
static LOOKUP: [u8; 256] = {
    let mut t = [0u8; 256];
    let mut i = 0;
    while i < 256 { t[i] = i as u8; i += 1; }
    t
};
// ---- Static
pub(crate) static LOCK: Mutex<Option<HashMap<String, Vec<u8>>>> = Mutex::new(None);
// ---- Static
static CALLBACKS: Lazy<Vec<fn() -> u8>>= Lazy::new(Vec::new);
// ---- Static
#[unsafe(link_section = ".data")]
static mut BUFFER: MaybeUninit<[u8; 4096]> = MaybeUninit::uninit();
// ---- Static
static TABLE: &'static [(u8, &'static str)] = &[(1, "one"), (2, "two")];
// ---- Static
static GENERIC: Wrapper<{ 1 + 2 }> = Wrapper::<3>::new();
// ---- Unclassified
pub static NO_VALUE: u32;
// ---- Const
pub const MAX: usize = 1 << 20;
// ---- Const
const _: () = assert!(core::mem::size_of::<usize>() == 8);
// ---- Const
pub const EMPTY: &'static str = "";
// ---- Const
const FN_PTR: fn(u8, u8) -> u8 = |a, b| a + b;
// ---- Const
const ARRAY: [Option<u8>; 2] = [None, Some(1)];
// ---- Const
pub const DEFAULT<T: Default>: T = T::default();
// ---- Struct
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, Default)]
pub struct Point {
    pub x: f64,
    pub y: f64,
}
// ---- Struct
pub struct Wrapper<T>(pub T);
// ---- Struct
#[repr(C)]
pub struct Header<'a, T: ?Sized + 'a, const N: usize = 8> {
    #[doc(hidden)]
    pub(crate) len: u32,
    data: &'a T,
    pub(in crate::inner) tail: [u8; N],
}
// ---- Struct
pub struct Unit;
// ---- Struct
struct Tuple<T>(pub(crate) T, pub (u8, u16), Vec<T>) where T: Clone;
// ---- Struct
struct WhereUnit<T> where T: Copy;
// ---- Struct
pub struct Raw { r#type: u8, r#loop: bool }
// ---- Struct
struct Defaults { a: u8 = 3, b: Vec<u8> = Vec::new() }
// ---- Struct
pub struct PhantomTypes<K, V, S = RandomState> { map: HashMap<K, V, S>, _m: PhantomData<fn() -> (K, V)> }
// ---- Enum
#[derive(Debug)]
#[non_exhaustive]
pub enum Error {
    Io(#[from] std::io::Error),
    Parse { line: usize, column: usize },
    #[error("unknown")]
    Unknown,
}
// ---- Enum
#[repr(u8)]
pub enum Color { Red = 1, Green = 2 << 1, Blue = Self::BASE + 3, }
// ---- Enum
pub enum Either<L, R> where L: Clone { Left(L), Right(R) }
// ---- Enum
enum Empty {}
// ---- Enum
enum Discr { A = size_of::<u8, u16>(), B }
// ---- Union
#[repr(C)]
pub union MaybeValue<T: Copy> {
    value: T,
    bits: [u8; 8],
}
// ---- TypeAlias
pub type Result<T, E = Error> = core::result::Result<T, E>;
// ---- TypeAlias
type Callback = Box<dyn Fn(&str) -> Option<String> + Send + Sync + 'static>;
// ---- TypeAlias
pub type Handler<T> where T: Send = fn(T);
// ---- TypeAlias
type Opaque = impl Iterator<Item = u8>;
// ---- TypeAlias
type Gat<'a, T> = <T as Lend>::Item<'a> where T: 'a;
// ---- Trait
pub trait Iterator {
    type Item;
    fn next(&mut self) -> Option<Self::Item>;
    #[inline]
    fn size_hint(&self) -> (usize, Option<usize>) { (0, None) }
    fn count(self) -> usize where Self: Sized { 0 }
}
// ---- Trait
pub unsafe trait GlobalAlloc {
    unsafe fn alloc(&self, layout: Layout) -> *mut u8;
    unsafe fn dealloc(&self, ptr: *mut u8, layout: Layout);
}
// ---- Trait
pub trait Service<Request>: Clone + Send + 'static where Request: Send {
    type Response;
    type Error: Into<BoxError>;
    type Future: Future<Output = Result<Self::Response, Self::Error>> + Send;
    const NAME: &'static str;
    const DEFAULT_TIMEOUT: u64 = 30;
    fn call(&mut self, req: Request) -> Self::Future;
    async fn ready(&mut self) -> Result<(), Self::Error>;
}
// ---- Trait
pub trait Old {
    fn anonymous(u8, &str);
    fn with_self(&self, Vec<u8>) -> bool;
}
// ---- Trait
pub auto trait Send {}
// ---- Trait
unsafe auto trait Sync {}
// ---- Trait
pub trait Lend {
    type Item<'a> where Self: 'a;
    fn lend(&mut self) -> Self::Item<'_>;
    macro_in_trait!();
}
// ---- Trait
pub const trait Default { fn default() -> Self; }
// ---- TraitAlias
pub trait SendSync = Send + Sync;
// ---- TraitAlias
trait Handler<T> = Fn(T) -> bool + Clone where T: Debug;
// ---- Impl
#[doc(hidden)]
impl ! {}
// ---- Impl
impl<T: fmt::Debug> fmt::Debug for Wrapper<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_tuple("Wrapper").field(&self.0).finish()
    }
}
// ---- Impl
unsafe impl<T: Send> Send for MyBox<T> {}
// ---- Impl
impl<T> !Sync for NotSync<T> {}
// ---- Impl
impl<'a, K, V, S> IntoIterator for &'a HashMap<K, V, S>
where
    K: Eq + Hash,
    S: BuildHasher,
{
    type Item = (&'a K, &'a V);
    type IntoIter = Iter<'a, K, V>;
    fn into_iter(self) -> Self::IntoIter { self.iter() }
}
// ---- Impl
impl Point {
    pub const ORIGIN: Point = Point { x: 0.0, y: 0.0 };
    pub fn new(x: f64, y: f64) -> Self { Point { x, y } }
    pub(crate) fn norm(&self) -> f64 { (self.x * self.x + self.y * self.y).sqrt() }
    #[cfg(test)]
    fn test_only() {}
}
// ---- Impl
impl<const N: usize> Default for Buf<N> { fn default() -> Self { Buf([0; N]) } }
// ---- Impl
impl<T> const Default for Const<T> { fn default() -> Self { loop {} } }
// ---- Impl
default impl<T> Foo for T { default fn foo(&self) {} default type Out = (); }
// ---- Impl
impl dyn Any + Send {
    pub fn is<T: Any>(&self) -> bool { true }
}
// ---- Impl
impl <T as Trait>::Assoc {}
// ---- Impl
impl<T> Trait for T where T: ?Sized {
    delegate! { to self.inner { fn a(&self); } }
    forward!(b, c);
}
// ---- Impl
impl<F: FnOnce() -> R, R> Job for F { fn run(self: Box<Self>) {} }
// ---- Impl
impl Foo for (u8, u16) {}
// ---- Impl
impl<T> From<T> for [T; 1] { fn from(t: T) -> Self { [t] } }
// ---- Module
pub mod tests;
// ---- Module
#[cfg(test)]
mod tests {
    #![allow(unused)]
    use super::*;

    #[test]
    fn it_works() {
        assert_eq!(2 + 2, 4);
    }

    struct Helper;
    impl Helper { fn help() {} }
}
// ---- Module
pub mod inner { pub mod deeper { pub fn f() {} } }
// ---- Module
mod empty {}
// ---- Use
use std::collections::{HashMap, HashSet, btree_map::{self, Entry}};
// ---- Use
pub use crate::error::{Error as CrateError, Result};
// ---- Use
use ::core::fmt::*;
// ---- Use
pub(crate) use self::inner::Thing as _;
// ---- Use
use {alloc::vec::Vec, core::mem};
// ---- Use
use super::super::x;
// ---- Use
use $crate::__private::Some;
// ---- ExternCrate
extern crate alloc;
// ---- ExternCrate
#[macro_use]
extern crate serde_derive as derive;
// ---- ExternCrate
extern crate self as my_crate;
// ---- ExternBlock
extern "C" {
    pub fn malloc(size: usize) -> *mut c_void;
    pub fn printf(fmt: *const c_char, ...) -> c_int;
    static errno: c_int;
    static mut environ: *const *const c_char;
    pub type Opaque;
}
// ---- ExternBlock
#[link(name = "m")]
unsafe extern "C" {
    pub safe fn sqrt(x: f64) -> f64;
    pub unsafe fn strlen(p: *const c_char) -> usize;
    pub safe static TIMEZONE: c_long;
    unsafe static mut DAYLIGHT: c_int;
}
// ---- ExternBlock
extern {
    fn old_abi();
}
// ---- MacroInvocation
lazy_static! {
    static ref RE: Regex = Regex::new("a+").unwrap();
}
// ---- MacroInvocation
thread_local!(static FOO: RefCell<u32> = RefCell::new(1));
// ---- MacroInvocation
$crate::__impl_thing![u8, u16];
// ---- MacroInvocation
::std::include!("generated.rs");
// ---- MacroRules
#[macro_export]
macro_rules! vec_of {
    () => { Vec::new() };
    ($($x:expr),+ $(,)?) => { vec![$($x),+] };
}
// ---- MacroRules
macro_rules! call(($f:ident) => { $f() });
// ---- MacroDefinition
pub macro assert_matches($left:expr, $pat:pat) { match $left { $pat => {}, _ => panic!() } }
// ---- Function
#[doc = "Generated"]
#[cfg_attr(feature = "nightly", feature(never_type))]
pub(in crate::a::b) fn restricted() {}
// ---- Function
fn return_position_qpath() -> <Vec<u8> as IntoIterator>::IntoIter { loop {} }
// ---- Function
fn hrtb_dyn(f: &dyn for<'a> Fn(&'a u8) -> &'a u8) {}
// ---- Function
fn async_closure_bound<F: async Fn(u8)>(f: F) {}
// ---- Function
fn const_bracket_bound<T: [const] Clone>(t: T) {}
// ---- Function
fn infer_and_never(a: Vec<_>, b: fn() -> !) {}
// ---- Function
pub fn where_array<const N: usize>() where [(); N * 2]: Sized, [u8; N]: Default {}
// ---- Function
fn hrtb_ref<T>() where for<'a> &'a T: IntoIterator<Item = &'a u8> {}
// ---- Function
fn keyword_names_2015(async: u8, await: u8, dyn: u8, try: u8) {}
// ---- Function
pub fn union() {}
// ---- Function
pub fn default() -> Self { Self }
// ---- Function
pub(crate) fn pinned(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Option<io::Result<Bytes>>> { Poll::Pending }
// ---- Function
fn bindings(x @ 1..=5: u8, &mut y: &mut u8, S { a: ref aa, .. }: S) {}
// ---- Function
fn slices(a: Box<[u8]>, b: &'static mut [MaybeUninit<u8>], c: *const (), d: [(); 0]) {}
// ---- Function
fn never_arg(r: Result<!, E>) {}
// ---- Function
fn fn_ptrs(a: Option<unsafe extern "C" fn()>, b: extern "C" fn(*const u8, ...) -> i32, c: fn(_: u8, x: u16)) {}
// ---- Function
fn paren_dyn(a: &'a (dyn Trait + 'a), b: &(dyn Fn() + Sync)) {}
// ---- Function
fn qself_global(x: <T as ::std::ops::Add>::Output, y: <[T]>::Assoc) {}
// ---- Function
fn rtn_where<T: Trait>() where T::method(..): Send {}
// ---- Function
fn fn_sugar_trailing<F: Fn(u8,) -> () + ?Sized>(f: &F) {}
// ---- Function
fn where_attrs<T>() where #[cfg(unix)] T: Copy, {}
// ---- Function
extern "C-unwind" fn unwinding() {}
// ---- Function
extern "rust-call" fn call_once(self, args: (u8,)) {}
// ---- Function
pub fn generic_attr<#[may_dangle] T, #[cfg(x)] 'a>() {}
// ---- Function
fn impl_arg(x: impl AsRef<str> + 'static, y: impl for<'a> Fn(&'a str) -> &'a str) {}
// ---- Function
pub const fn const_param_expr<const N: usize>() -> Foo<{ N * 2 }, N, 3> { loop {} }
// ---- Static
static FNS: [fn(); 2] = [a, b];
// ---- Static
#[link_section = ".init_array"]
#[used]
static INIT_ARRAY: [extern "C" fn(); 1] = [init];
// ---- Static
pub static VTABLE: RawWakerVTable = RawWakerVTable::new(clone, wake, wake_by_ref, drop);
// ---- Static
static BRANCH: u8 = if cfg!(unix) { 1 } else { 2 };
// ---- Static
pub static mut RAW: *mut u8 = 0 as *mut u8;
// ---- Static
static NEG: i32 = -1;
// ---- Static
static DYN: &(dyn Fn() + Sync) = &|| {};
// ---- Static
static r#STATIC: u8 = 0;
// ---- Const
const BYTES: &[u8] = b"abc";
// ---- Const
const _: fn() = || {};
// ---- Const
pub const BLOCK: usize = { let a = 2; a * 2 };
// ---- Struct
pub(crate) struct Str<'a>(&'a str);
// ---- Struct
struct Nested(pub(in super::super) u8, pub(self) u8);
// ---- Struct
struct FnField { f: for<'a> fn(&'a u8) -> &'a u8, g: Box<dyn FnMut(&[u8]) -> io::Result<usize> + 'static> }
// ---- Struct
struct Bounds<'a, 'b: 'a, T: 'a + ?Sized, U = Vec<T>> where U: AsRef<T> { a: &'a T, b: &'b U }
// ---- Enum
pub enum WithDefault {
    #[default]
    A,
    B,
}
// ---- Enum
enum Bits { A = 1 << 3 | 2, B = !0, C = -1 }
// ---- Enum
enum Gen<T: ?Sized, const N: usize> where T: Clone { A([u8; N]), B(Box<T>) }
// ---- TypeAlias
type FmtFn = fn(&mut Formatter<'_>) -> Result;
// ---- TypeAlias
type Array = [u8; 4];
// ---- Trait
pub trait Visitor<'de>: Sized {
    type Value;
    fn expecting(&self, formatter: &mut fmt::Formatter) -> fmt::Result;
    fn visit_bool<E>(self, v: bool) -> Result<Self::Value, E> where E: Error { Err(Error::invalid_type(Unexpected::Bool(v), &self)) }
}
// ---- Trait
pub trait Hrtb: for<'a> Fn(&'a u8) {}
// ---- Trait
trait Generic<T>: Into<T> + From<T> where T: Default { fn f(&self, t: T) -> T; }
// ---- Trait
pub trait Old2015 {
    fn a(&self, &str);
    fn b(_: u8);
    fn c(T::Assoc, <T as X>::Y);
    fn d(Box<dyn Fn(u8) -> u8>);
}
// ---- Impl
impl<T> [T] { pub fn len(&self) -> usize { 0 } }
// ---- Impl
impl<T: ?Sized> !Send for *const T {}
// ---- Impl
impl<T> Foo for fn() -> T {}
// ---- Impl
impl dyn Error + Send + Sync { pub fn downcast<T: Error + 'static>(self: Box<Self>) {} }
// ---- Impl
impl<'a> dyn Trait + 'a {}
// ---- Impl
impl (dyn Foo) {}
// ---- Impl
impl<T> From<!> for T { fn from(t: !) -> T { t } }
// ---- Impl
impl<T> Drop for Guard<T> { fn drop(&mut self) { unsafe { self.release(); } } }
// ---- Impl
impl<T> Trait for T where T: Iterator, T::Item: Clone, <T as Iterator>::Item: Debug, {}
// ---- Impl
impl Lender for X {
    #![allow(unused)]
    type Item<'a> = &'a u8 where Self: 'a;
    const N: usize = 3;
    unsafe fn danger(&self) {}
    async fn later(&self) {}
}
// ---- Impl
impl<T> Trait for T where T: ~const Bar {}
// ---- Use
use a::b::{self as c};
// ---- Use
use r#async::x;
// ---- Use
pub use self::a::*;
// ---- Module
#[path = "x.rs"]
mod y;
// ---- Module
mod r#async;
// ---- ExternBlock
extern "C" {
    #[link_name = "real"]
    fn alias();
    fn only_variadic(...);
    fn anon(_: u8);
}
// ---- ExternBlock
unsafe extern {
    safe fn no_abi();
}
// ---- MacroInvocation
tokio::task_local! { pub static ID: u32; }
// ---- MacroInvocation
#[cfg(test)]
quickcheck! { fn prop(x: u8) -> bool { true } }
// ---- MacroRules
macro_rules! r#try { ($e:expr) => { $e } }
