#[inline]
const async unsafe extern "C" fn r#boot<'a, T: ?Sized + 'a, const N: usize>() where for<'b> &'b T: Copy, [u8; N]: Sized { let _ = 1; }
