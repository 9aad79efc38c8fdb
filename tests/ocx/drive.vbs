' Drives TRELVOX.OCX as a script does: created by ProgID with no container (so neither InitNew
' nor Load is called), arguments as VBScript sends them (VT_I2 and VT_R8 literals, strings,
' variables by reference as VT_BYREF|VT_VARIANT). Prints one line per answer; the test compares
' the lines. Arguments: the wave file, a file that does not exist.
Option Explicit
Dim c, lo, hi, s, e, f, g
Set c = CreateObject("TRELVOX.TrelvoxCtrl.1")
WScript.Echo "BackColor " & Hex(c.BackColor)
WScript.Echo "ScaleHeight " & c.ScaleHeight & " TrackerHeight " & c.TrackerHeight
WScript.Echo "Waveform " & Hex(c.Waveform) & " MajTickInterval " & c.MajTickInterval
c.ScaleHeight = 24
c.Waveform = &HFF00&
c.BackColor = &H80000005
WScript.Echo "changed " & c.ScaleHeight & " " & Hex(c.Waveform) & " " & Hex(c.BackColor)
c.ScaleHeight = "30"
WScript.Echo "from a string " & c.ScaleHeight
' The stock font object: sizes read as the system makes them, whole pixels at 96 dots per inch
' (8 points are 11 pixels, 8.25 points).
WScript.Echo "Font " & c.Font.Name & " " & Points(c.Font.Size) & " bold " & c.Font.Bold & " (" & TypeName(c.Font) & ")"
c.Font.Name = "Tahoma"
c.Font.Size = 14
WScript.Echo "Font changed " & c.Font.Name & " " & Points(c.Font.Size)
Set f = c.Font
f.Size = 10
f.Bold = True
WScript.Echo "through a variable " & c.Font.Name & " " & Points(c.Font.Size) & " bold " & c.Font.Bold & _
  ", the same object " & (f Is c.Font)
Set g = CreateObject("StdFont")
g.Name = "MS Sans Serif"
g.Size = 12
Set c.Font = g
g.Size = 20
WScript.Echo "Set to a StdFont " & c.Font.Name & " " & Points(c.Font.Size) & " bold " & c.Font.Bold & _
  ", not the object given " & (Not g Is c.Font) & " nor the one read before " & (Not f Is c.Font)
Set f = Nothing
Set g = Nothing
WScript.Echo "before a load: zoom " & c.GetCurrentZoomScale() & " length " & c.GetFileLengthInSeconds()
c.GetScrollRanges lo, hi
c.GetCurSelectionRange s, e
WScript.Echo "before a load: scroll " & lo & ".." & hi & " selection " & s & ".." & e
c.LoadWaveFile WScript.Arguments(0)
WScript.Echo "zoom " & c.GetCurrentZoomScale() & " length " & c.GetFileLengthInSeconds()
c.GetScrollRanges lo, hi
WScript.Echo "scroll " & lo & ".." & hi & " (" & TypeName(hi) & ")"
c.GetCurSelectionRange s, e
WScript.Echo "selection " & s & ".." & e
c.ZoomIn
WScript.Echo "ZoomIn " & c.GetCurrentZoomScale()
c.ZoomOut
c.ZoomOut
WScript.Echo "ZoomOut twice " & c.GetCurrentZoomScale()
c.ZoomInX 2.5
WScript.Echo "ZoomInX 2.5 " & c.GetCurrentZoomScale()
c.ZoomOutX "4"
WScript.Echo "ZoomOutX ""4"" " & c.GetCurrentZoomScale()
c.GetScrollRanges lo, hi
WScript.Echo "scroll " & lo & ".." & hi
c.ScrollToPosition 5
WScript.Echo "GetCurFilePosition " & c.GetCurFilePosition()

On Error Resume Next
c.LoadWaveFile WScript.Arguments(1)
WScript.Echo "failed load: error " & Hex(Err.Number) & " names the file " & _
  (InStr(Err.Description, WScript.Arguments(1)) > 0)
Err.Clear
WScript.Echo "kept: zoom " & c.GetCurrentZoomScale() & " length " & c.GetFileLengthInSeconds()
c.NoSuchMember
WScript.Echo "unknown member: error " & Err.Number
Err.Clear
c.ScrollToPosition "many"
WScript.Echo "a word for a long: error " & Err.Number
Err.Clear
c.ScrollToPosition 1, 2
WScript.Echo "two arguments for one: error " & Err.Number
Err.Clear
c.GetScrollRanges lo
WScript.Echo "one argument for two: error " & Err.Number
Err.Clear
c.ScaleHeight = c
WScript.Echo "an object for a long: error " & Err.Number
Err.Clear
Set c.Font = c
WScript.Echo "an object that is no font for the Font: error " & Err.Number & ", kept " & c.Font.Name & " " & _
  Points(c.Font.Size)
Err.Clear
c.Font = 12
WScript.Echo "a number for the Font: error " & Err.Number & ", kept " & c.Font.Name & " " & Points(c.Font.Size)
Err.Clear
Set c = Nothing
Set c = CreateObject("TRELVOX.TrelvoxCtrl")
WScript.Echo "by the version-independent ProgID: error " & Err.Number & ", zoom " & c.GetCurrentZoomScale()
WScript.Echo "done"

' A number as text with a full stop, whatever the locale's decimal separator.
Function Points(x)
  Points = Replace(CStr(x), Mid(CStr(1.5), 2, 1), ".")
End Function
