; A stand-in for AutoCAD in DOS, for the batch run's tests: a .COM program
; that returns to the batch file that started it, as ACAD.EXE does (a batch
; file started from a batch file never returns). Started as
; "ACAD ACAD script", it
;   - appends its command tail to ACAD.LOG in the current directory,
;   - reads the script and takes the drawing that its second line names,
;   - never returns when that name is a line of HANG.TXT (AutoCAD left
;     waiting at its prompt),
;   - returns at once when it is a line of BAD.TXT (a drawing that
;     AutoCAD cannot open), and otherwise appends a few bytes to the
;     drawing's .DWG file, so that its time moves as a save's does.
; Assembled with nasm -f bin.
        org     100h

start:
        ; The command tail: its length at 80h, its text from 81h, ended by CR.
        mov     dx, log_name
        mov     ax, 3D01h               ; open for writing
        int     21h
        jnc     .log_open
        mov     ah, 3Ch                 ; create
        xor     cx, cx
        mov     dx, log_name
        int     21h
        jc      quit
.log_open:
        mov     bx, ax
        mov     ax, 4202h               ; to the end
        xor     cx, cx
        xor     dx, dx
        int     21h
        mov     cl, [80h]
        xor     ch, ch
        mov     dx, 81h
        mov     ah, 40h
        int     21h
        mov     dx, crlf
        mov     cx, 2
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h

        ; The script is the second word of the tail; end it with a NUL.
        mov     si, 81h
        call    skip_blanks
        call    skip_word
        call    skip_blanks
        mov     dx, si                  ; the script's name
        call    skip_word
        mov     byte [si], 0

        ; Its first bytes; the drawing is the second line.
        mov     di, script
        call    read_file
        jc      quit
        mov     si, script
.first_line:
        lodsb
        or      al, al
        jz      quit
        cmp     al, 10
        jne     .first_line
        mov     di, drawing             ; the second line, up to its CR
.copy:
        lodsb
        cmp     al, 13
        je      .copied
        cmp     al, 10
        je      .copied
        or      al, al
        jz      .copied
        stosb
        jmp     .copy
.copied:
        mov     [drawing_end], di
        mov     byte [di], 0

        ; A drawing named in HANG.TXT never returns, as AutoCAD waiting at
        ; its prompt for a script that ran out; one named in BAD.TXT is
        ; left alone.
        mov     dx, hang_name
        call    named_in
        jc      hang
        mov     dx, bad_name
        call    named_in
        jc      quit                    ; named: AutoCAD could not open it

.save:
        mov     di, [drawing_end]
        mov     si, extension
.add_extension:
        lodsb
        stosb
        or      al, al
        jnz     .add_extension
        mov     dx, drawing
        mov     ax, 3D01h
        int     21h
        jc      quit
        mov     bx, ax
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        mov     dx, saved
        mov     cx, saved_length
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h

quit:
        mov     ax, 4C00h
        int     21h

; Waits for ever, idle between the timer's ticks.
hang:
        sti
.wait:
        hlt
        jmp     .wait

; Carry set when the drawing is a line of the file named at DX.
named_in:
        mov     di, control
        call    read_file
        jc      .no
        mov     si, control
.next:
        cmp     byte [si], 0
        je      .no
        mov     di, drawing
.compare:
        mov     al, [si]
        cmp     al, 13
        je      .line_end
        cmp     al, 10
        je      .line_end
        or      al, al
        jz      .line_end
        cmp     al, [di]
        jne     .skip_line
        inc     si
        inc     di
        jmp     .compare
.line_end:
        cmp     byte [di], 0
        je      .yes
.skip_line:
        lodsb
        or      al, al
        jz      .no
        cmp     al, 10
        jne     .skip_line
        jmp     .next
.yes:
        stc
        ret
.no:
        clc
        ret

; SI past blanks.
skip_blanks:
        cmp     byte [si], ' '
        jne     .done
        inc     si
        jmp     skip_blanks
.done:
        ret

; SI past a word: up to a blank, CR or NUL.
skip_word:
        mov     al, [si]
        cmp     al, ' '
        je      .done
        cmp     al, 13
        je      .done
        or      al, al
        jz      .done
        inc     si
        jmp     skip_word
.done:
        ret

; Reads up to 2047 bytes of the file named at DX into DI, ended by a NUL.
; Carry set when it cannot be opened.
read_file:
        mov     ax, 3D00h
        int     21h
        jc      .done
        mov     bx, ax
        mov     dx, di
        mov     cx, 2047
        mov     ah, 3Fh
        int     21h
        jc      .close
        add     di, ax
.close:
        mov     byte [di], 0
        mov     ah, 3Eh
        int     21h
        clc
.done:
        ret

log_name        db      "ACAD.LOG", 0
bad_name        db      "BAD.TXT", 0
hang_name       db      "HANG.TXT", 0
extension       db      ".DWG", 0
crlf            db      13, 10
saved           db      " saved", 13, 10
saved_length    equ     $ - saved
drawing_end     dw      0

section .bss
drawing         resb    256
script          resb    2048
control         resb    2048
