//! `#[welm]` on a function, written with syn and quote: the function runs
//! when the program or library is loaded. The expansion is the one the welm
//! crate writes for a plain function (the target guard, the function as an
//! `extern fn`, and a registration static in each platform's constructor
//! section), so that building this crate and building welm do the same job.

use proc_macro::TokenStream;
use proc_macro2::Span;
use quote::{format_ident, quote};
use syn::{parse_macro_input, Error, ItemFn};

#[proc_macro_attribute]
pub fn welm(attr: TokenStream, item: TokenStream) -> TokenStream {
    if !attr.is_empty() {
        let attr = proc_macro2::TokenStream::from(attr);
        return Error::new_spanned(attr, "#[welm] takes no arguments").to_compile_error().into();
    }
    let func = parse_macro_input!(item as ItemFn);
    match expand(func) {
        Ok(tokens) => tokens.into(),
        Err(error) => error.to_compile_error().into(),
    }
}

fn expand(mut func: ItemFn) -> syn::Result<proc_macro2::TokenStream> {
    let sig = &func.sig;
    if let Some(token) = &sig.asyncness {
        return Err(Error::new_spanned(token, "a #[welm] function cannot be async"));
    }
    if !sig.generics.params.is_empty() {
        return Err(Error::new_spanned(&sig.generics, "a #[welm] function cannot be generic"));
    }
    if !sig.inputs.is_empty() {
        return Err(Error::new_spanned(&sig.inputs, "a #[welm] function takes no arguments"));
    }
    if sig.variadic.is_some() {
        return Err(Error::new(Span::call_site(), "a #[welm] function cannot be variadic"));
    }
    let name = func.sig.ident.clone();
    let caller = format_ident!("{}___rust_welm___welm", name);
    let call = if func.sig.unsafety.is_some() { quote!(unsafe { #name() }) } else { quote!(#name()) };
    if func.sig.abi.is_none() {
        func.sig.abi = Some(syn::parse_quote!(extern));
    }
    Ok(quote! {
        #[cfg(not(any(target_os = "linux", target_os = "android", target_os = "freebsd", target_os = "netbsd",
            target_os = "openbsd", target_os = "dragonfly", target_os = "illumos", target_os = "haiku",
            target_os = "macos", target_os = "ios", target_os = "visionos", target_os = "tvos", windows)))]
        compile_error!("#[welm] is not supported on the current target");
        #func
        #[used]
        #[allow(non_upper_case_globals, non_snake_case)]
        #[doc(hidden)]
        #[cfg_attr(any(target_os = "linux", target_os = "android"), link_section = ".init_array")]
        #[cfg_attr(target_os = "freebsd", link_section = ".init_array")]
        #[cfg_attr(target_os = "netbsd", link_section = ".init_array")]
        #[cfg_attr(target_os = "openbsd", link_section = ".init_array")]
        #[cfg_attr(target_os = "dragonfly", link_section = ".init_array")]
        #[cfg_attr(target_os = "illumos", link_section = ".init_array")]
        #[cfg_attr(target_os = "haiku", link_section = ".init_array")]
        #[cfg_attr(any(target_os = "macos", target_os = "ios", target_os = "visionos", target_os = "tvos"),
            link_section = "__DATA,__mod_init_func")]
        #[cfg_attr(windows, link_section = ".CRT$XCU")]
        static #caller: unsafe extern "C" fn() -> usize = {
            #[allow(non_snake_case)]
            #[cfg_attr(any(target_os = "linux", target_os = "android"), link_section = ".text.startup")]
            unsafe extern "C" fn #caller() -> usize {
                #call;
                0
            }
            #caller
        };
    })
}
