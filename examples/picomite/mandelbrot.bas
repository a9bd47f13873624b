' mandelbrot.bas - the Mandelbrot set on the PicoMite's LCD panel (OPTION LCDPANEL ...).
' The CSUB comes from mandelbrot.c:
'     tarnwick merge mandelbrot.c --board picomite --into mandelbrot.bas
' and runs on the PC too:
'     tarnwick run mandelbrot.c --board picomite --screen mandelbrot.png --max-steps 100000000 32
CLS
t = TIMER
MANDELBROT 32
PRINT "drawn in"; TIMER - t; " ms"
