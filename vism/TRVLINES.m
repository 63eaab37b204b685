TRVLINES ; M lines read from standard input for scripts/m-direct when that is no terminal
 ;
 ; Each line runs as a line typed in direct mode does, all at one level: locals, M
 ; LOCKs, the naked reference and the current device (USE) carry over from one line to
 ; the next; a transaction, though, must end on the line that starts it, as each line
 ; is an XECUTE. Lines are read from standard input whatever device the lines use.
 ; Unlike direct mode, which reports an error and reads on, the first line that raises
 ; an error ends the run: "m-direct: line <n>: " and the error go to standard error, the
 ; lines after it do not run, and the status is 1; a $ETRAP a line sets holds for that
 ; line only. The end of the input ends the run with status 0.
 ; The running line's number is a formal parameter, killed while the line runs and so
 ; kept by the NEW its call makes: a line may kill every local. A line's own trap that
 ; leaves the error unhandled passes it on to this level, where the number is back.
 S $ETRAP="D FAILED^TRVLINES(%TRVLINES)"
 F %TRVLINES=1:1 D LINE(%TRVLINES)
 ;
LINE(%TRVLINES) ; runs the next line, number %TRVLINES, with the trap naming it
 N $ETRAP
 S $ETRAP="D FAILED^TRVLINES("_%TRVLINES_")"
 K %TRVLINES
 X $$NEXT()
 Q
 ;
NEXT() ; the next line of standard input, the lines' device current again; ends the run at the end
 N device,line
 S device=$IO
 U $P R line
 H:$ZEOF
 U device
 Q line
 ;
FAILED(line) ; reports the error of line number line and ends the run
 N error,place,message
 S $ETRAP="ZHALT 1",error=$ZSTATUS,place=$P(error,",",2)
 S message="m-direct: line "_line_": "_$P(error,",",3,$L(error,","))
 ; the place of an error in a routine the line called; the line's own is ours
 S:$P(place,"^",2)'="TRVLINES" message=message_" (at "_place_")"
 ; Through the standard error the process inherited, which writes on where that descriptor
 ; stands: "/dev/stderr" opened anew would write from the start of the file it names.
 O "m-direct stderr":(SHELL="/bin/sh":COMMAND="exec cat >&2":WRITEONLY:STREAM:NOWRAP)::"PIPE"
 U "m-direct stderr" W message,!
 C "m-direct stderr"
 ZHALT 1
