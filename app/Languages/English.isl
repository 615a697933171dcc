; Vantrel language file: English
; [Messages] holds the message texts; each window's section sets its controls' texts by name
; (Component.Property=Value; a value runs to the end of its line).

[Messages]
MS_Pro_1=File
MS_Pro_2=Name
MS_Pro_3=Type
MS_Pro_4=Size
MS_Pro_5=Created
MS_Pro_6=Last opened
MS_Pro_7=Last changed
MS_Pro_8=Picture
MS_Pro_9=Width
MS_Pro_10=Height
MS_Pro_11=Frames
MS_Pro_12=Description
MS_Pro_13=Artist
MS_Pro_14=Title
MS_Pro_15=Comment
MS_Pro_16=Author
MS_Pro_17=Keywords
MS_Pro_18=Subject
MS_Pro_19=Frame number
MS_Pro_20=Frame delay
MS_Opt_Size_1=Stretch
MS_Opt_Size_2=Fit
MS_Opt_Size_3=Cut
MS_Btn_Play=Play animation
MS_Btn_Stop=Stop animation
MS_Caption_1=File properties
MS_MsgTitle_1=Please confirm
MS_MsgTitle_2=Vantrel
MS_Msg_1=Remove every image from the list?
MS_Msg_2=No image is checked. Tick the images that should go into the animation, then save again.
MS_Msg_3=Remove the checked images from the list?
MS_Msg_4=Remove the unchecked images from the list?
MS_Msg_5=Use the size of this image (and, for a GIF file, its delay time) as the output settings?
MS_Msg_6=These files could not be read:
MS_Msg_7=These frames could not be used:
MS_Msg_8=The file could not be written:
MS_Msg_9=These files are damaged; what could be read of them was added:
MS_Msg_10=Remove the selected images from the list?
MS_Msg_11=Close Vantrel? The images in the list will be lost.
MS_Msg_12=Saved %1: %2 frames, %3
MS_Msg_13=about %1
MS_Msg_14=Delay of the selected images (msec):
MS_Msg_15=Speed (2 = twice as fast, 0.5 = half as fast):
MS_Msg_16=%1 ms
MS_Msg_17=Video support could not be loaded, so these videos could not be read:

[FrmVantrel]
LabelLanguage.Caption=>> Language
BtnSysMinSize.Hint=Minimize
BtnSysClose.Hint=Close
BtnAddImages.Caption=Add image files
BtnDelImages.Caption=Remove images
CheckBoxShowPrev.Caption=Show preview
LabelOption.Caption=Options
LabelWidth.Caption=Width
LabelHeight.Caption=Height
CheckBoxLockS.Caption=Lock scale
LabelDelayTime.Caption=Delay time
LabelSec.Caption=msec
RadioGroupSize.Columns=3
CheckBoxRemveAC.Caption=Remove alpha channel
CheckBoxOptimise.Caption=Make the file smaller
CheckBoxOptimise.Hint=Each frame stores only what changed since the one before: the same pictures in a smaller file
CheckBoxDither.Caption=Dither
CheckBoxDither.Hint=Spread each pixel's colour error over its neighbours (Floyd-Steinberg): smoother gradients, larger files
CheckBoxClassic.Caption=Classic
CheckBoxClassic.Hint=The palettes of earlier versions instead of the closest palette to each frame
LabelBtnSave.Caption=Save as
LabelWait.Caption=Processing......
PM_CheckAll.Caption=Check all images
PM_CheckSel.Caption=Check selected images
PM_UncheckAll.Caption=Uncheck all images
PM_UncheckSel.Caption=Uncheck selected images
PM_RemoveChecked.Caption=Remove checked images
PM_RemoveUnchecked.Caption=Remove unchecked images
PM_RemoveAll.Caption=Remove all images
PM_GetSize.Caption=Get Size and Delay time
PM_Properties.Caption=Properties
PM_RemoveChecked2.Caption=Remove checked images
PM_RemoveUnchecked2.Caption=Remove unchecked images
PM_RemoveAll2.Caption=Remove all images
PM_English.Caption=English
PM_Spanish.Caption=Español
PM_German.Caption=Deutsch
PM_Italian.Caption=Italiano
PM_French.Caption=Français
PM_Chinese.Caption=中文
PM_Japanese.Caption=日本語
PM_SetDelay.Caption=Set delay…
PM_Speed.Caption=Speed…
PM_Reverse.Caption=Reverse
PM_PingPong.Caption=Ping-pong
BtnCancelSave.Caption=Cancel
BtnAddImages.Hint=Add pictures, animations or videos to the list (Ctrl+O)
BtnDelImages.Hint=Remove images from the list
BtnPlay.Hint=Play the ticked frames as an animation, or stop
BtnSave.Hint=Save the ticked frames as an animated GIF (Ctrl+S)
LabelLanguage.Hint=Choose the language of the window
BtnCancelSave.Hint=Stop saving; the file is not written

[FrmAddImage]
Label1.Caption=How do you want to add image files?
RzRadioButton1.Caption=Append at the end of the list
RzRadioButton3.Caption=Replace the original images
RzRadioButton2.Caption=Insert at ...
BtnOk.Caption=&Ok
BtnCancel.Caption=&Cancel
BtnSysClose.Hint=Close
LabelFps.Caption=Frames per second

[FrmPro]
BtnOk.Caption=&Ok
BtnSysClose.Hint=Close
