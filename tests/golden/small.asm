module
.loop
	dw .p00
	dw 0
	dw .loop
.p00
	db #02,#07
	db #07,#07
	db #00,#00
