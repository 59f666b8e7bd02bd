/// Ünïcödé doc
#[unsafe(link_section = ".text")]
unsafe fn ñame_ä() { loop { break; } }
