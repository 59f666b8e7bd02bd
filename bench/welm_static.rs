// The cheapest sound expansion of `#[welm] «vis» static «name»: «ty» = «expr»;`
// measured (variant best-a-sec3 of bench/static_variants.py; the table is in
// bench/static_cost.md). Holes:
//   «vis»      the static's visibility, printed back (nothing when private)
//   «name»     the static's name; where it names the wrapper type or value,
//              resolved at the call site, as today
//   «ty»       the static's type as today's static type writer prints it
//              (elided lifetimes written as 'static)
//   «expr»     the initializer, printed back
//   «message»  the string literal "#[welm] static `«name»` was read while its
//              initializer was running" (`r#` kept for a raw name)
//   «cfgs»     copies of the static's #[cfg] attributes
//   «attrs»    the static's attributes but export_name, link_section, used
//   «lints»    copies of the static's lint attributes (`expect` written as
//              `allow`, as today's copies on the constant); the wrapper needs
//              them too, since its fields name «ty» (a deprecated type under
//              the static's `#[allow(deprecated)]`)
//   «storage»  the static's export_name, link_section and used attributes
// and «name»___rust_welm___{init,welm,state,storage} are the derived names,
// call-site spans, as today. A line holding only a hole emits nothing when
// the hole is empty. Differences from today's expansion, each measured:
// the wrapper is not generic (its fields name «ty»), the registration
// function reads `&*«name»`, the constructor sections are three attributes
// (the seven .init_array targets under one condition), the thread
// functions are declared in one `extern "system"` block, and the re-entry
// panic is `Option::expect` on `None`, which formats nothing at the call.
#[cfg(not(any(target_os = "linux", target_os = "android", target_os = "freebsd", target_os = "netbsd", target_os = "openbsd", target_os = "dragonfly", target_os = "illumos", target_os = "haiku", target_os = "macos", target_os = "ios", target_os = "visionos", target_os = "tvos", windows)))]
compile_error!("#[welm] is not supported on the current target");
#[doc(hidden)]
«cfgs»
«lints»
«vis» struct «name» {
    __init: fn() -> «ty», __marker: ::core::marker::PhantomData<«ty»>
}
«attrs»
«vis» static «name»: «name» = {
    fn «name»___rust_welm___init() -> «ty» {
        «expr»
    }
    #[used]
    #[cfg_attr(any(target_os = "linux", target_os = "android", target_os = "freebsd", target_os = "netbsd", target_os = "openbsd", target_os = "dragonfly", target_os = "illumos", target_os = "haiku"), link_section = ".init_array")]
    #[cfg_attr(any(target_os = "macos", target_os = "ios", target_os = "visionos", target_os = "tvos"), link_section = "__DATA,__mod_init_func")]
    #[cfg_attr(windows, link_section = ".CRT$XCU")]
    static «name»___rust_welm___welm: unsafe extern "C" fn() = {
        #[cfg_attr(any(target_os = "linux", target_os = "android"), link_section = ".text.startup")]
        extern "C" fn «name»___rust_welm___welm() {
            let _ = &*«name»;
        }
        «name»___rust_welm___welm
    };
    «name» { __init: «name»___rust_welm___init, __marker: ::core::marker::PhantomData }
};
«cfgs»
«lints»
const _: () = {
    static «name»___rust_welm___state: ::core::sync::atomic::AtomicUsize = ::core::sync::atomic::AtomicUsize::new(0);
    «storage»
    static mut «name»___rust_welm___storage: ::core::mem::MaybeUninit<«ty»> = ::core::mem::MaybeUninit::uninit();
    impl ::core::ops::Deref for «name» {
        type Target = «ty»;
        #[inline]
        fn deref(&self) -> &Self::Target {
            if «name»___rust_welm___state.load(::core::sync::atomic::Ordering::Acquire) != ::core::primitive::usize::MAX {
                «name»___rust_welm___init(self.__init);
            }
            unsafe { &*(*::core::ptr::addr_of!(«name»___rust_welm___storage)).as_ptr() }
        }
    }
    #[cold]
    #[inline(never)]
    fn «name»___rust_welm___init(«name»___rust_welm___init: fn() -> «ty») {
        extern "system" {
            #[cfg(not(any(windows, target_os = "illumos")))]
            fn pthread_self() -> ::core::primitive::usize;
            #[cfg(any(windows, target_os = "illumos"))]
            #[cfg_attr(windows, link_name = "GetCurrentThreadId")]
            fn pthread_self() -> ::core::primitive::u32;
            #[cfg_attr(windows, link_name = "SwitchToThread")]
            fn sched_yield() -> ::core::primitive::i32;
        }
        loop {
            match «name»___rust_welm___state.compare_exchange(0, unsafe { pthread_self() } as ::core::primitive::usize, ::core::sync::atomic::Ordering::Acquire, ::core::sync::atomic::Ordering::Acquire) {
                ::core::result::Result::Ok(_) => break,
                ::core::result::Result::Err(::core::primitive::usize::MAX) => return,
                ::core::result::Result::Err(_) => {
                    if «name»___rust_welm___state.load(::core::sync::atomic::Ordering::Relaxed) == unsafe { pthread_self() } as ::core::primitive::usize {
                        ::core::option::Option::<()>::None.expect(«message»)
                    }
                    ::core::hint::spin_loop();
                    unsafe { sched_yield(); }
                }
            }
        }
        unsafe { ::core::ptr::write((*::core::ptr::addr_of_mut!(«name»___rust_welm___storage)).as_mut_ptr(), «name»___rust_welm___init()); }
        «name»___rust_welm___state.store(::core::primitive::usize::MAX, ::core::sync::atomic::Ordering::Release);
    }
};
