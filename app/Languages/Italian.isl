; Vantrel language file: Italian
; [Messages] holds the message texts; each window's section sets its controls' texts by name
; (Component.Property=Value; a value runs to the end of its line).

[Messages]
MS_Pro_1=File
MS_Pro_2=Nome
MS_Pro_3=Tipo
MS_Pro_4=Dimensione
MS_Pro_5=Creato
MS_Pro_6=Ultimo accesso
MS_Pro_7=Ultima modifica
MS_Pro_8=Immagine
MS_Pro_9=Larghezza
MS_Pro_10=Altezza
MS_Pro_11=Fotogrammi
MS_Pro_12=Descrizione
MS_Pro_13=Artista
MS_Pro_14=Titolo
MS_Pro_15=Commento
MS_Pro_16=Autore
MS_Pro_17=Parole chiave
MS_Pro_18=Oggetto
MS_Pro_19=N. fotogramma
MS_Pro_20=Ritardo
MS_Opt_Size_1=Estendi
MS_Opt_Size_2=Adatta
MS_Opt_Size_3=Ritaglia
MS_Btn_Play=Riproduci animazione
MS_Btn_Stop=Ferma animazione
MS_Caption_1=Proprietà del file
MS_MsgTitle_1=Conferma
MS_MsgTitle_2=Vantrel
MS_Msg_1=Rimuovere tutte le immagini dall'elenco?
MS_Msg_2=Nessuna immagine è spuntata. Spunta le immagini da includere nell'animazione, poi salva di nuovo.
MS_Msg_3=Rimuovere dall'elenco le immagini spuntate?
MS_Msg_4=Rimuovere dall'elenco le immagini non spuntate?
MS_Msg_5=Usare le dimensioni di questa immagine (e, per un file GIF, il suo ritardo) come impostazioni di uscita?
MS_Msg_6=Impossibile leggere questi file:
MS_Msg_7=Impossibile usare questi fotogrammi:
MS_Msg_8=Impossibile scrivere il file:
MS_Msg_9=Questi file sono danneggiati; è stato aggiunto ciò che se ne è potuto leggere:
MS_Msg_10=Rimuovere dall'elenco le immagini selezionate?
MS_Msg_11=Chiudere Vantrel? Le immagini nell'elenco andranno perse.
MS_Msg_12=Salvato %1: %2 fotogrammi, %3
MS_Msg_13=circa %1
MS_Msg_14=Ritardo delle immagini selezionate (ms):
MS_Msg_15=Velocità (2 = due volte più veloce, 0.5 = metà velocità):
MS_Msg_16=%1 ms
MS_Msg_17=Impossibile caricare il supporto video, quindi questi video non sono stati letti:

[FrmVantrel]
LabelLanguage.Caption=>> Lingua
BtnSysMinSize.Hint=Riduci a icona
BtnSysClose.Hint=Chiudi
BtnAddImages.Caption=Aggiungi immagini
BtnDelImages.Caption=Rimuovi immagini
CheckBoxShowPrev.Caption=Anteprima
LabelOption.Caption=Opzioni
LabelWidth.Caption=Larghezza
LabelHeight.Caption=Altezza
CheckBoxLockS.Caption=Blocca
LabelDelayTime.Caption=Ritardo
LabelSec.Caption=ms
RadioGroupSize.Columns=3
CheckBoxRemveAC.Caption=Rimuovi canale alfa
CheckBoxOptimise.Caption=File più leggero
CheckBoxOptimise.Hint=Ogni fotogramma salva solo ciò che è cambiato rispetto al precedente: le stesse immagini in un file più piccolo
CheckBoxDither.Caption=Dither
CheckBoxDither.Hint=Distribuisce l'errore di colore di ogni pixel sui vicini (Floyd-Steinberg): sfumature più morbide, file più grandi
CheckBoxClassic.Caption=Classico
CheckBoxClassic.Hint=Le tavolozze delle versioni precedenti invece della tavolozza più fedele a ogni fotogramma
LabelBtnSave.Caption=Salva
LabelWait.Caption=Elaborazione......
PM_CheckAll.Caption=Spunta tutte le immagini
PM_CheckSel.Caption=Spunta le immagini selezionate
PM_UncheckAll.Caption=Togli la spunta a tutte le immagini
PM_UncheckSel.Caption=Togli la spunta alle immagini selezionate
PM_RemoveChecked.Caption=Rimuovi le immagini spuntate
PM_RemoveUnchecked.Caption=Rimuovi le immagini non spuntate
PM_RemoveAll.Caption=Rimuovi tutte le immagini
PM_GetSize.Caption=Usa dimensioni e ritardo
PM_Properties.Caption=Proprietà
PM_RemoveChecked2.Caption=Rimuovi le immagini spuntate
PM_RemoveUnchecked2.Caption=Rimuovi le immagini non spuntate
PM_RemoveAll2.Caption=Rimuovi tutte le immagini
PM_English.Caption=English
PM_Spanish.Caption=Español
PM_German.Caption=Deutsch
PM_Italian.Caption=Italiano
PM_French.Caption=Français
PM_Chinese.Caption=中文
PM_Japanese.Caption=日本語
PM_SetDelay.Caption=Imposta ritardo…
PM_Speed.Caption=Velocità…
PM_Reverse.Caption=Inverti
PM_PingPong.Caption=Avanti e indietro
BtnCancelSave.Caption=Annulla
BtnAddImages.Hint=Aggiungi immagini, animazioni o video all'elenco (Ctrl+O)
BtnDelImages.Hint=Rimuovi immagini dall'elenco
BtnPlay.Hint=Riproduci come animazione i fotogrammi spuntati, o ferma
BtnSave.Hint=Salva i fotogrammi spuntati come GIF animata (Ctrl+S)
LabelLanguage.Hint=Scegli la lingua della finestra
BtnCancelSave.Hint=Interrompi il salvataggio; il file non viene scritto

[FrmAddImage]
Label1.Caption=Come vuoi aggiungere i file di immagine?
RzRadioButton1.Caption=Aggiungi in fondo all'elenco
RzRadioButton3.Caption=Sostituisci le immagini attuali
RzRadioButton2.Caption=Inserisci ...
BtnOk.Caption=&OK
BtnCancel.Caption=&Annulla
BtnSysClose.Hint=Chiudi
LabelFps.Caption=Fotogrammi al secondo

[FrmPro]
BtnOk.Caption=&OK
BtnSysClose.Hint=Chiudi
