; KAVRO.EXE of the demonstration folder: a DOS program (an MZ executable, as
; the real emulator is) that stands in for the emulator under DOSBox. It
; prints the arguments it was started with, one per line, and appends them to
; LAUNCHES.LOG in its own folder, after a line with the date, the time and
; their count, as the shell stand-in (stand-in.sh) does:
;
;   === 2024-05-01 20:15:07: 3 argument(s)
;   -u
;   -d
;   D:\ROM.SMC
;
; DOS hands a program its arguments as one line of at most 127 characters;
; blanks and tabs separate them. The log's lines end in LF alone, like the
; shell stand-in's, so that one log can take the lines of both. Ends with
; status 0, or 1 when the log cannot be written.
;
; Assembled by nasm (KAVRO.EXE beside it is this file's output):
;   nasm -f bin -o KAVRO.EXE kavro.asm

        bits 16
        cpu 8086

header_bytes    equ 64                  ; the header, in whole paragraphs
bss_bytes       equ 2048                ; buffers and stack after the image
tail_max        equ 128

; ---- The MZ header: no relocations; code, data and stack in one segment.
        section header start=0
        db "MZ"
        dw (header_bytes + image_bytes) % 512   ; bytes in the last page
        dw (header_bytes + image_bytes + 511) / 512 ; pages, the last one in part
        dw 0                                    ; relocations
        dw header_bytes / 16                    ; header paragraphs
        dw (bss_bytes + 15) / 16                ; paragraphs needed after the image
        dw 0FFFFh                               ; paragraphs wanted at most
        dw 0                                    ; SS, relative to the image
        dw stack_top                            ; SP
        dw 0                                    ; checksum
        dw start                                ; IP
        dw 0                                    ; CS, relative to the image
        dw 40h                                  ; where relocations would be
        dw 0                                    ; overlay
        times 3Ch - ($ - $$) db 0
        dd 0                                    ; no extended header
        times header_bytes - ($ - $$) db 0

; ---- The image, loaded at CS:0.
        section image follows=header vstart=0
start:
        mov ax, cs
        mov ds, ax
        mov [psp], es

        ; The arguments: the command tail at PSP:81h, its length at PSP:80h,
        ; copied here as words, each ended by a zero byte.
        xor ch, ch
        mov cl, [es:80h]
        cmp cl, tail_max - 1
        jbe .length_ok
        mov cl, tail_max - 1
.length_ok:
        mov si, 81h
        mov di, words
        xor dx, dx                      ; 1 while inside a word
.next_char:
        jcxz .split
        mov al, [es:si]
        inc si
        dec cx
        cmp al, 0Dh
        je .split
        cmp al, ' '
        je .gap
        cmp al, 9
        je .gap
        test dx, dx
        jnz .store
        inc word [count]
        mov dx, 1
.store:
        mov [di], al
        inc di
        jmp .next_char
.gap:
        test dx, dx
        jz .next_char
        mov byte [di], 0
        inc di
        xor dx, dx
        jmp .next_char
.split:
        mov byte [di], 0

        ; On the screen: what the shell stand-in prints.
        mov di, out_buffer
        mov si, banner
        call append
        mov ax, [count]
        call append_number
        mov si, banner_end
        call append
        mov si, words
        mov cx, [count]
.print_word:
        jcxz .printed
        push si
        mov si, indent
        call append
        pop si
        call append
        inc si                          ; past the word's zero
        push si
        mov si, closing
        call append
        pop si
        dec cx
        jmp .print_word
.printed:
        mov bx, 1                       ; standard output
        call write_out

        ; The log entry: the date and time, the count, each argument.
        mov di, out_buffer
        mov si, log_head
        call append
        mov ah, 2Ah                     ; date: CX year, DH month, DL day
        int 21h
        push dx
        mov ax, cx
        call append_number
        mov al, '-'
        stosb
        pop dx
        push dx
        mov al, dh
        call append_two_digits
        mov al, '-'
        stosb
        pop dx
        mov al, dl
        call append_two_digits
        mov al, ' '
        stosb
        mov ah, 2Ch                     ; time: CH hour, CL minute, DH second
        int 21h
        push dx
        push cx
        mov al, ch
        call append_two_digits
        mov al, ':'
        stosb
        pop cx
        mov al, cl
        call append_two_digits
        mov al, ':'
        stosb
        pop dx
        mov al, dh
        call append_two_digits
        mov si, log_middle
        call append
        mov ax, [count]
        call append_number
        mov si, log_end
        call append
        mov si, words
        mov cx, [count]
.log_word:
        jcxz .logged
        call append
        inc si
        mov al, 0Ah
        stosb
        dec cx
        jmp .log_word
.logged:
        push di
        call log_path
        pop di
        mov ax, 3D01h                   ; open for writing
        mov dx, path
        int 21h
        jnc .opened
        mov ah, 3Ch                     ; none yet: create it
        xor cx, cx
        mov dx, path
        int 21h
        jc fail
.opened:
        mov bx, ax
        mov ax, 4202h                   ; to its end
        xor cx, cx
        xor dx, dx
        int 21h
        jc fail
        call write_out
        jc fail
        mov ah, 3Eh                     ; close
        int 21h
        jc fail
        mov ax, 4C00h
        int 21h
fail:
        mov bx, 2                       ; standard error
        mov di, out_buffer
        mov si, log_failed
        call append
        call write_out
        mov ax, 4C01h
        int 21h

; The log's path: the folder of this program, as DOS names it after the
; environment's last variable, and LAUNCHES.LOG; LAUNCHES.LOG in the current
; folder when no name is there.
log_path:
        push ds
        mov di, path
        mov es, [psp]
        mov ax, [es:2Ch]                ; the environment's segment
        test ax, ax
        jz .name
        mov ds, ax
        xor si, si
.variable:
        cmp byte [si], 0                ; an empty variable ends the list
        je .list_end
.skip:
        lodsb
        test al, al
        jnz .skip
        cmp si, 8000h                   ; a list without an end: no name
        jb .variable
        jmp .name
.list_end:
        inc si
        lodsw                           ; the count of strings after it
        cmp ax, 1
        jb .name
        mov ax, cs
        mov es, ax
        mov bx, di                      ; past the last "\" or ":", 0: none yet
.copy:
        lodsb
        test al, al
        jz .copied
        cmp di, path + tail_max - 16
        jae .too_long
        stosb
        cmp al, '\'
        je .separator
        cmp al, ':'
        jne .copy
.separator:
        mov bx, di
        jmp .copy
.copied:
        mov di, bx
        jmp .name
.too_long:
        mov di, path
.name:
        pop ds
        mov ax, cs
        mov es, ax
        mov si, log_name
        call append
        mov byte [di], 0
        ret

; Appends the zero-ended text at SI to ES:DI; SI is left on its zero.
append:
        push ax
        mov ax, cs
        mov es, ax
.next:
        lodsb
        test al, al
        jz .done
        stosb
        jmp .next
.done:
        dec si
        pop ax
        ret

; Appends AX in decimal.
append_number:
        push cx
        push dx
        mov cx, 10
        xor dx, dx
        push dx                         ; the end marker: 0 before any digit
.divide:
        xor dx, dx
        div cx
        add dl, '0'
        push dx
        test ax, ax
        jnz .divide
.emit:
        pop ax
        test al, al
        jz .done
        stosb
        jmp .emit
.done:
        pop dx
        pop cx
        ret

; Appends AL (below 100) as two digits.
append_two_digits:
        xor ah, ah
        mov dl, 10
        div dl
        add ax, '00'
        stosw
        ret

; Writes the buffer up to DI to the handle in BX; carry set when not all of it went.
write_out:
        mov cx, di
        sub cx, out_buffer
        mov dx, out_buffer
        mov ah, 40h
        int 21h
        jc .done
        cmp ax, cx
        je .done
        stc
.done:
        ret

banner     db "KAVRO.EXE (stand-in) started with ", 0
banner_end db " argument(s):", 0Dh, 0Ah, 0
indent     db "  [", 0
closing    db "]", 0Dh, 0Ah, 0
log_head   db "=== ", 0
log_middle db ": ", 0
log_end    db " argument(s)", 0Ah, 0
log_name   db "LAUNCHES.LOG", 0
log_failed db "KAVRO.EXE (stand-in): LAUNCHES.LOG cannot be written.", 0Dh, 0Ah, 0
psp        dw 0
count      dw 0
image_end:

image_bytes equ image_end - start

; ---- After the image, as DOS gives it: buffers, then the stack.
words     equ image_end
path      equ words + tail_max + 2
out_buffer equ path + tail_max
stack_top equ image_end + bss_bytes
