; Vantrel language file: French
; [Messages] holds the message texts; each window's section sets its controls' texts by name
; (Component.Property=Value; a value runs to the end of its line).

[Messages]
MS_Pro_1=Fichier
MS_Pro_2=Nom
MS_Pro_3=Type
MS_Pro_4=Taille
MS_Pro_5=Créé le
MS_Pro_6=Dernier accès
MS_Pro_7=Modifié le
MS_Pro_8=Image
MS_Pro_9=Largeur
MS_Pro_10=Hauteur
MS_Pro_11=Nombre d'images
MS_Pro_12=Description
MS_Pro_13=Artiste
MS_Pro_14=Titre
MS_Pro_15=Commentaire
MS_Pro_16=Auteur
MS_Pro_17=Mots clés
MS_Pro_18=Objet
MS_Pro_19=N° d'image
MS_Pro_20=Délai
MS_Opt_Size_1=Étirer
MS_Opt_Size_2=Ajuster
MS_Opt_Size_3=Rogner
MS_Btn_Play=Lire l'animation
MS_Btn_Stop=Arrêter l'animation
MS_Caption_1=Propriétés du fichier
MS_MsgTitle_1=Confirmation
MS_MsgTitle_2=Vantrel
MS_Msg_1=Retirer toutes les images de la liste ?
MS_Msg_2=Aucune image n'est cochée. Cochez les images à inclure dans l'animation, puis enregistrez à nouveau.
MS_Msg_3=Retirer de la liste les images cochées ?
MS_Msg_4=Retirer de la liste les images non cochées ?
MS_Msg_5=Utiliser la taille de cette image (et, pour un fichier GIF, son délai) comme paramètres de sortie ?
MS_Msg_6=Ces fichiers n'ont pas pu être lus :
MS_Msg_7=Ces images n'ont pas pu être utilisées :
MS_Msg_8=Le fichier n'a pas pu être écrit :

[FrmVantrel]
LabelLanguage.Caption=>> Langue
BtnSysMinSize.Hint=Réduire
BtnSysClose.Hint=Fermer
BtnAddImages.Caption=Ajouter des images
BtnDelImages.Caption=Retirer des images
CheckBoxShowPrev.Caption=Aperçu
LabelOption.Caption=Options
LabelWidth.Caption=Largeur
LabelHeight.Caption=Hauteur
CheckBoxLockS.Caption=Lier
LabelDelayTime.Caption=Délai
LabelSec.Caption=ms
RadioGroupSize.Columns=4
CheckBoxRemveAC.Caption=Supprimer le canal alpha
CheckBoxDither.Caption=Tramage
CheckBoxDither.Hint=Répartit l'erreur de couleur de chaque pixel sur ses voisins (Floyd-Steinberg) : dégradés plus doux, fichiers plus gros
CheckBoxClassic.Caption=Classique
CheckBoxClassic.Hint=Les palettes des versions précédentes au lieu de la palette la plus fidèle à chaque image
LabelBtnSave.Caption=Enregistrer
LabelWait.Caption=Traitement en cours......
PM_CheckAll.Caption=Cocher toutes les images
PM_CheckSel.Caption=Cocher les images sélectionnées
PM_UncheckAll.Caption=Décocher toutes les images
PM_UncheckSel.Caption=Décocher les images sélectionnées
PM_RemoveChecked.Caption=Retirer les images cochées
PM_RemoveUnchecked.Caption=Retirer les images non cochées
PM_RemoveAll.Caption=Retirer toutes les images
PM_GetSize.Caption=Reprendre sa taille et son délai
PM_Properties.Caption=Propriétés
PM_RemoveChecked2.Caption=Retirer les images cochées
PM_RemoveUnchecked2.Caption=Retirer les images non cochées
PM_RemoveAll2.Caption=Retirer toutes les images
PM_English.Caption=Anglais
PM_Spanish.Caption=Espagnol
PM_German.Caption=Allemand
PM_Italian.Caption=Italien
PM_French.Caption=Français
PM_Chinese.Caption=Chinois
PM_Japanese.Caption=Japonais

[FrmAddImage]
Label1.Caption=Comment voulez-vous ajouter les fichiers image ?
RzRadioButton1.Caption=Ajouter à la fin de la liste
RzRadioButton3.Caption=Remplacer les images actuelles
RzRadioButton2.Caption=Insérer ...
BtnOk.Caption=&OK
BtnCancel.Caption=&Annuler
BtnSysClose.Hint=Fermer

[FrmPro]
BtnOk.Caption=&OK
BtnSysClose.Hint=Fermer
