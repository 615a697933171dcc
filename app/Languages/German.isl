; Vantrel language file: German
; [Messages] holds the message texts; each window's section sets its controls' texts by name
; (Component.Property=Value; a value runs to the end of its line).

[Messages]
MS_Pro_1=Datei
MS_Pro_2=Name
MS_Pro_3=Typ
MS_Pro_4=Größe
MS_Pro_5=Erstellt
MS_Pro_6=Letzter Zugriff
MS_Pro_7=Geändert
MS_Pro_8=Bild
MS_Pro_9=Breite
MS_Pro_10=Höhe
MS_Pro_11=Einzelbilder
MS_Pro_12=Beschreibung
MS_Pro_13=Künstler
MS_Pro_14=Titel
MS_Pro_15=Kommentar
MS_Pro_16=Autor
MS_Pro_17=Stichwörter
MS_Pro_18=Betreff
MS_Pro_19=Bildnummer
MS_Pro_20=Bilddauer
MS_Opt_Size_1=Strecken
MS_Opt_Size_2=Einpassen
MS_Opt_Size_3=Zuschnitt
MS_Btn_Play=Animation abspielen
MS_Btn_Stop=Animation anhalten
MS_Caption_1=Dateieigenschaften
MS_MsgTitle_1=Bitte bestätigen
MS_MsgTitle_2=Vantrel
MS_Msg_1=Alle Bilder aus der Liste entfernen?
MS_Msg_2=Kein Bild ist markiert. Markieren Sie die Bilder, die in die Animation sollen, und speichern Sie dann erneut.
MS_Msg_3=Die markierten Bilder aus der Liste entfernen?
MS_Msg_4=Die nicht markierten Bilder aus der Liste entfernen?
MS_Msg_5=Die Größe dieses Bildes (und bei einer GIF-Datei seine Bilddauer) als Ausgabeeinstellungen übernehmen?
MS_Msg_6=Diese Dateien konnten nicht gelesen werden:
MS_Msg_7=Diese Einzelbilder konnten nicht verwendet werden:
MS_Msg_8=Die Datei konnte nicht geschrieben werden:
MS_Msg_9=Diese Dateien sind beschädigt; was sich daraus lesen ließ, wurde hinzugefügt:
MS_Msg_10=Die ausgewählten Bilder aus der Liste entfernen?
MS_Msg_11=Vantrel schließen? Die Bilder in der Liste gehen verloren.
MS_Msg_12=Gespeichert %1: %2 Bilder, %3
MS_Msg_13=etwa %1
MS_Msg_14=Verzögerung der ausgewählten Bilder (ms):
MS_Msg_15=Geschwindigkeit (2 = doppelt so schnell, 0.5 = halb so schnell):
MS_Msg_16=%1 ms
MS_Msg_17=Die Videounterstützung konnte nicht geladen werden; diese Videos konnten nicht gelesen werden:

[FrmVantrel]
LabelLanguage.Caption=>> Sprache
BtnSysMinSize.Hint=Minimieren
BtnSysClose.Hint=Schließen
BtnAddImages.Caption=Bilder hinzufügen
BtnDelImages.Caption=Bilder entfernen
CheckBoxShowPrev.Caption=Vorschau
LabelOption.Caption=Optionen
LabelWidth.Caption=Breite
LabelHeight.Caption=Höhe
CheckBoxLockS.Caption=Seiten fix
LabelDelayTime.Caption=Bilddauer
LabelSec.Caption=ms
RadioGroupSize.Columns=3
CheckBoxRemveAC.Caption=Alphakanal entfernen
CheckBoxOptimise.Caption=Datei verkleinern
CheckBoxOptimise.Hint=Jedes Bild speichert nur, was sich gegenüber dem vorigen geändert hat: dieselben Bilder in einer kleineren Datei
CheckBoxDither.Caption=Dithern
CheckBoxDither.Hint=Verteilt den Farbfehler jedes Pixels auf seine Nachbarn (Floyd-Steinberg): weichere Verläufe, größere Dateien
CheckBoxClassic.Caption=Klassik
CheckBoxClassic.Hint=Die Paletten früherer Versionen statt der genauesten Palette für jedes Bild
LabelBtnSave.Caption=Speichern
LabelWait.Caption=Verarbeitung......
PM_CheckAll.Caption=Alle Bilder markieren
PM_CheckSel.Caption=Ausgewählte Bilder markieren
PM_UncheckAll.Caption=Markierung aller Bilder aufheben
PM_UncheckSel.Caption=Markierung der ausgewählten Bilder aufheben
PM_RemoveChecked.Caption=Markierte Bilder entfernen
PM_RemoveUnchecked.Caption=Nicht markierte Bilder entfernen
PM_RemoveAll.Caption=Alle Bilder entfernen
PM_GetSize.Caption=Größe und Bilddauer übernehmen
PM_Properties.Caption=Eigenschaften
PM_RemoveChecked2.Caption=Markierte Bilder entfernen
PM_RemoveUnchecked2.Caption=Nicht markierte Bilder entfernen
PM_RemoveAll2.Caption=Alle Bilder entfernen
PM_English.Caption=English
PM_Spanish.Caption=Español
PM_German.Caption=Deutsch
PM_Italian.Caption=Italiano
PM_French.Caption=Français
PM_Chinese.Caption=中文
PM_Japanese.Caption=日本語
PM_SetDelay.Caption=Verzögerung festlegen…
PM_Speed.Caption=Geschwindigkeit…
PM_Reverse.Caption=Umkehren
PM_PingPong.Caption=Hin und zurück
BtnCancelSave.Caption=Abbrechen
BtnAddImages.Hint=Bilder, Animationen oder Videos zur Liste hinzufügen (Strg+O)
BtnDelImages.Hint=Bilder aus der Liste entfernen
BtnPlay.Hint=Die markierten Bilder als Animation abspielen oder anhalten
BtnSave.Hint=Die markierten Bilder als animiertes GIF speichern (Strg+S)
LabelLanguage.Hint=Sprache des Fensters wählen
BtnCancelSave.Hint=Speichern abbrechen; die Datei wird nicht geschrieben

[FrmAddImage]
Label1.Caption=Wie sollen die Bilddateien hinzugefügt werden?
RzRadioButton1.Caption=Am Ende der Liste anfügen
RzRadioButton3.Caption=Bisherige Bilder ersetzen
RzRadioButton2.Caption=Einfügen ...
BtnOk.Caption=&OK
BtnCancel.Caption=&Abbrechen
BtnSysClose.Hint=Schließen
LabelFps.Caption=Bilder pro Sekunde

[FrmPro]
BtnOk.Caption=&OK
BtnSysClose.Hint=Schließen
