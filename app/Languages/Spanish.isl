; Vantrel language file: Spanish
; [Messages] holds the message texts; each window's section sets its controls' texts by name
; (Component.Property=Value; a value runs to the end of its line).

[Messages]
MS_Pro_1=Archivo
MS_Pro_2=Nombre
MS_Pro_3=Tipo
MS_Pro_4=Tamaño
MS_Pro_5=Creado
MS_Pro_6=Último acceso
MS_Pro_7=Modificado
MS_Pro_8=Imagen
MS_Pro_9=Ancho
MS_Pro_10=Alto
MS_Pro_11=Fotogramas
MS_Pro_12=Descripción
MS_Pro_13=Artista
MS_Pro_14=Título
MS_Pro_15=Comentario
MS_Pro_16=Autor
MS_Pro_17=Palabras clave
MS_Pro_18=Asunto
MS_Pro_19=N.º de fotograma
MS_Pro_20=Retardo
MS_Opt_Size_1=Estirar
MS_Opt_Size_2=Ajustar
MS_Opt_Size_3=Recortar
MS_Btn_Play=Reproducir animación
MS_Btn_Stop=Detener animación
MS_Caption_1=Propiedades del archivo
MS_MsgTitle_1=Confirmar
MS_MsgTitle_2=Vantrel
MS_Msg_1=¿Quitar todas las imágenes de la lista?
MS_Msg_2=No hay ninguna imagen marcada. Marque las imágenes que deben formar parte de la animación y vuelva a guardar.
MS_Msg_3=¿Quitar de la lista las imágenes marcadas?
MS_Msg_4=¿Quitar de la lista las imágenes sin marcar?
MS_Msg_5=¿Usar el tamaño de esta imagen (y, si es un archivo GIF, su retardo) como configuración de salida?
MS_Msg_6=No se pudieron leer estos archivos:
MS_Msg_7=No se pudieron usar estos fotogramas:
MS_Msg_8=No se pudo escribir el archivo:
MS_Msg_9=Estos archivos están dañados; se ha añadido lo que se pudo leer de ellos:
MS_Msg_10=¿Quitar de la lista las imágenes seleccionadas?
MS_Msg_11=¿Cerrar Vantrel? Se perderán las imágenes de la lista.
MS_Msg_12=Guardado %1: %2 fotogramas, %3
MS_Msg_13=aprox. %1
MS_Msg_14=Retardo de las imágenes seleccionadas (ms):
MS_Msg_15=Velocidad (2 = el doble de rápido, 0.5 = la mitad):
MS_Msg_16=%1 ms
MS_Msg_17=No se pudo cargar la compatibilidad con vídeo, así que estos vídeos no se pudieron leer:

[FrmVantrel]
LabelLanguage.Caption=>> Idioma
BtnSysMinSize.Hint=Minimizar
BtnSysClose.Hint=Cerrar
BtnAddImages.Caption=Añadir imágenes
BtnDelImages.Caption=Quitar imágenes
CheckBoxShowPrev.Caption=Vista previa
LabelOption.Caption=Opciones
LabelWidth.Caption=Ancho
LabelHeight.Caption=Alto
CheckBoxLockS.Caption=Proporción
LabelDelayTime.Caption=Retardo
LabelSec.Caption=ms
RadioGroupSize.Columns=3
CheckBoxRemveAC.Caption=Quitar el canal alfa
CheckBoxOptimise.Caption=Archivo más pequeño
CheckBoxOptimise.Hint=Cada fotograma guarda solo lo que cambió respecto al anterior: las mismas imágenes en un archivo más pequeño
CheckBoxDither.Caption=Tramado
CheckBoxDither.Hint=Reparte el error de color de cada píxel entre sus vecinos (Floyd-Steinberg): degradados más suaves, archivos más grandes
CheckBoxClassic.Caption=Clásico
CheckBoxClassic.Hint=Las paletas de versiones anteriores en lugar de la paleta más fiel a cada fotograma
LabelBtnSave.Caption=Guardar como
LabelWait.Caption=Procesando......
PM_CheckAll.Caption=Marcar todas las imágenes
PM_CheckSel.Caption=Marcar las imágenes seleccionadas
PM_UncheckAll.Caption=Desmarcar todas las imágenes
PM_UncheckSel.Caption=Desmarcar las imágenes seleccionadas
PM_RemoveChecked.Caption=Quitar las imágenes marcadas
PM_RemoveUnchecked.Caption=Quitar las imágenes sin marcar
PM_RemoveAll.Caption=Quitar todas las imágenes
PM_GetSize.Caption=Usar su tamaño y retardo
PM_Properties.Caption=Propiedades
PM_RemoveChecked2.Caption=Quitar las imágenes marcadas
PM_RemoveUnchecked2.Caption=Quitar las imágenes sin marcar
PM_RemoveAll2.Caption=Quitar todas las imágenes
PM_English.Caption=English
PM_Spanish.Caption=Español
PM_German.Caption=Deutsch
PM_Italian.Caption=Italiano
PM_French.Caption=Français
PM_Chinese.Caption=中文
PM_Japanese.Caption=日本語
PM_SetDelay.Caption=Establecer retardo…
PM_Speed.Caption=Velocidad…
PM_Reverse.Caption=Invertir
PM_PingPong.Caption=Ida y vuelta
BtnCancelSave.Caption=Cancelar
BtnAddImages.Hint=Añadir imágenes, animaciones o vídeos a la lista (Ctrl+O)
BtnDelImages.Hint=Quitar imágenes de la lista
BtnPlay.Hint=Reproducir como animación los fotogramas marcados, o detener
BtnSave.Hint=Guardar los fotogramas marcados como GIF animado (Ctrl+S)
LabelLanguage.Hint=Elegir el idioma de la ventana
BtnCancelSave.Hint=Detener el guardado; el archivo no se escribe

[FrmAddImage]
Label1.Caption=¿Cómo desea añadir los archivos de imagen?
RzRadioButton1.Caption=Añadir al final de la lista
RzRadioButton3.Caption=Sustituir las imágenes actuales
RzRadioButton2.Caption=Insertar ...
BtnOk.Caption=&Aceptar
BtnCancel.Caption=&Cancelar
BtnSysClose.Hint=Cerrar
LabelFps.Caption=Fotogramas por segundo

[FrmPro]
BtnOk.Caption=&Aceptar
BtnSysClose.Hint=Cerrar
