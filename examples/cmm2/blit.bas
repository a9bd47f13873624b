' blit.bas - a ball bounces across the CMM2's screen (leaving its trail), drawn by a CSUB straight into the
' frame buffer. The CSUB comes from blit.c:
'     tarnwick merge blit.c --board cmm2 --into blit.bas
' and runs on the PC, its picture in a PNG (tarnwick run keeps page 0 at &HD0000000):
'     tarnwick run blit.c --board cmm2 --screen ball.png &HD0000000 100 50
MODE 1, 8
CLS
x = 0 : y = 0 : dx = 3 : dy = 2
DO
  BLIT MM.INFO(PAGE ADDRESS 0), x, y
  x = x + dx : y = y + dy
  IF x < 0 OR x > MM.HRES - 16 THEN dx = -dx
  IF y < 0 OR y > MM.VRES - 36 THEN dy = -dy
  PAUSE 20
LOOP
