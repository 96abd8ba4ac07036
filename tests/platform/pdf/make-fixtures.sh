#!/bin/sh
# Makes the page files the PDF tests merge, into the folder given (ImageMagick
# and qpdf from Debian). Small images are split in two halves, so a render of
# the merged page shows whether colours and orientation survived.
set -eu
cd "$1"

halves() {  # size, left colour, right colour, output options...
    size=$1 left=$2 right=$3
    shift 3
    convert -size "$size" "xc:$left" -fill "$right" \
        -draw "rectangle $(( ${size%x*} / 2 )),0 ${size%x*},${size#*x}" "$@"
}

# Page sizes from density: 2480 x 3508 pixels is A4 at 300 dpi.
a4() { convert -size 2480x3508 xc:white -fill red -draw 'circle 1240,1754 1240,900' -quality 80 "$@"; }
a4 -units PixelsPerInch -density 300 a4-300dpi.jpg
a4 -strip a4-nodpi.jpg  # JFIF with an aspect ratio only

# One image per decoding path.
halves 40x20 red blue -units PixelsPerInch -density 72 rgb.jpg
halves 40x20 black white -colorspace Gray -units PixelsPerInch -density 72 gray.jpg
halves 40x20 white black -colorspace CMYK -units PixelsPerInch -density 72 cmyk.jpg
halves 40x20 red blue -units PixelsPerCentimeter -density 40 PNG24:phys.png
halves 40x20 red blue PNG8:palette.png
halves 40x20 black white -colorspace Gray -define png:color-type=0 -define png:bit-depth=16 gray16.png
halves 40x20 red blue -interlace PNG PNG24:interlaced.png
halves 40x20 red blue -alpha on -channel A -evaluate set 50% +channel PNG32:alpha.png
halves 40x20 red blue -units PixelsPerCentimeter -density 40 BMP3:density.bmp
halves 40x20 red blue frame.gif
halves 40x20 red blue icon.ico
halves 40x20 black white bitmap.wbmp
halves 40x20 red blue photo.tif
halves 40x20 red blue -interlace JPEG -units PixelsPerInch -density 72 progressive.jpg  # several scans

# A photo-like JPEG for comparing a rendered page with its source pixels.
convert -size 96x64 plasma:red-blue -seed 7 -quality 90 -units PixelsPerInch -density 72 photo.jpg

# Three pages: the first inherits its size from the page tree and carries a
# link, the others differ in size so that order shows. Written by hand without
# a cross-reference table; qpdf rebuilds the file properly.
cat > raw-three.pdf <<'PDF'
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 100 140] /Resources << >> >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /Contents 6 0 R /Annots [7 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 6 0 R >> endobj
6 0 obj << /Length 26 >>
stream
0 0 1 rg 10 10 50 50 re f
endstream
endobj
7 0 obj << /Type /Annot /Subtype /Link /Rect [10 10 60 60] /Border [0 0 0] /A << /S /URI /URI (https://example.org/) >> >> endobj
trailer << /Root 1 0 R /Size 8 >>
%%EOF
PDF
qpdf --object-streams=disable raw-three.pdf three.pdf 2>/dev/null || [ $? -eq 3 ]
rm raw-three.pdf
# A one-page form: a text field whose widget sits on the page.
cat > raw-form.pdf <<'PDF'
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [4 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Quirvane) /Rect [10 10 190 40] /P 3 0 R >> endobj
trailer << /Root 1 0 R /Size 5 >>
%%EOF
PDF
qpdf --object-streams=disable raw-form.pdf form.pdf 2>/dev/null || [ $? -eq 3 ]
rm raw-form.pdf
# One page of text (with a form field) that pdftotext reads back.
cat > raw-text.pdf <<'PDF'
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> >> /Annots [5 0 R] >> endobj
4 0 obj << /Length 46 >>
stream
BT /F1 12 Tf 10 70 Td (Front page news) Tj ET
endstream
endobj
5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Quirvane) /Rect [10 10 190 40] /P 3 0 R >> endobj
6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
trailer << /Root 1 0 R /Size 7 >>
%%EOF
PDF
qpdf --object-streams=disable --compress-streams=n raw-text.pdf text-page.pdf 2>/dev/null || [ $? -eq 3 ]
rm raw-text.pdf
# Its text stream's /Length wrong: the strict reader takes the stream for
# null with a warning, the recovering one finds its end.
sed -E 's|/Length [0-9]+|/Length 99|' text-page.pdf > wrong-length.pdf
qpdf --empty zero-pages.pdf
printf 'This is a text file, not a PDF.\n' > text.pdf

# Broken cross-reference tables: the strict reader refuses them, the
# recovering one rebuilds them by scanning for objects.
qpdf --qdf --object-streams=disable three.pdf qdf-three.pdf
sed '/^startxref$/{n;s/.*/17/}' qdf-three.pdf > bad-startxref.pdf
{ head -n 1 qdf-three.pdf; printf '%% shifted\n'; tail -n +2 qdf-three.pdf; } > shifted-offsets.pdf
rm qdf-three.pdf
