; A stand-in for KAVRO.EXE inside DOSBox that plays on from its save: it
; takes its last argument for the ROM, reads the counter (one digit) in the
; save beside it, named as the ROM with the extension SRM (D:\ROM.SMC gives
; D:\ROM.SRM), and writes it back one higher; with no save, the counter
; starts at 1. Ends with status 0, or 1 when the save cannot be written.
        org 100h

        mov si, 81h
        xor ch, ch
        mov cl, [80h]           ; length of the command tail
        mov [tail_len], cx
        xor bx, bx              ; start of the last word, 0: none yet
        xor dx, dx              ; 1 while inside a word
find_word:
        jcxz copy_word
        lodsb
        dec cx
        cmp al, ' '
        jbe gap
        test dx, dx
        jnz find_word
        mov dx, 1
        lea bx, [si - 1]
        jmp find_word
gap:
        xor dx, dx
        jmp find_word

copy_word:
        test bx, bx
        jz fail
        mov si, bx
        mov di, name
        xor bp, bp              ; where the extension's dot is, 0: none
copy:
        lodsb
        cmp al, ' '
        jbe copied
        cmp al, '\'
        jne not_separator
        xor bp, bp
not_separator:
        cmp al, '.'
        jne store
        mov bp, di
store:
        stosb
        jmp copy
copied:
        test bp, bp
        jz no_extension
        mov di, bp
no_extension:
        mov si, extension
        mov cx, 5               ; ".SRM" and the terminating zero
        rep movsb

        mov ax, 3D00h           ; open the save to read, if there is one
        mov dx, name
        int 21h
        jc count_up
        mov bx, ax
        mov ah, 3Fh             ; read the counter
        mov cx, 1
        mov dx, counter
        int 21h
        mov ah, 3Eh             ; close
        int 21h
count_up:
        inc byte [counter]

        mov ah, 3Ch             ; create the file anew
        xor cx, cx
        mov dx, name
        int 21h
        jc fail
        mov bx, ax
        mov ah, 40h             ; write the counter
        mov cx, 1
        mov dx, counter
        int 21h
        jc fail
        mov ah, 3Eh             ; close
        int 21h
        mov ax, 4C00h
        int 21h
fail:
        mov ax, 4C01h
        int 21h

extension db ".SRM", 0
counter   db "0"
tail_len  dw 0
name      times 128 db 0
