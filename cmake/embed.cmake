# valix_embed(target symbol file): links the bytes of `file` into `target` as
#   extern "C" const unsigned char symbol[]; extern "C" const unsigned long symbol_size;
# through the assembler's .incbin, so large assets cost no compile time.
function(valix_embed target symbol file)
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S)
  file(WRITE ${asm}.in
    "    .section .rodata\n"
    "    .global ${symbol}\n"
    "    .global ${symbol}_size\n"
    "    .balign 16\n"
    "${symbol}:\n"
    "    .incbin \"${file}\"\n"
    "${symbol}_end:\n"
    "    .balign 8\n"
    "${symbol}_size:\n"
    "    .quad ${symbol}_end - ${symbol}\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  configure_file(${asm}.in ${asm} COPYONLY)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${asm})
endfunction()
