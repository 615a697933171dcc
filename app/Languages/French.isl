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
MS_Msg_9=Ces fichiers sont endommagés ; ce qui a pu en être lu a été ajouté :
MS_Msg_10=Retirer de la liste les images sélectionnées ?
MS_Msg_11=Fermer Vantrel ? Les images de la liste seront perdues.
MS_Msg_12=Enregistré %1 : %2 images, %3
MS_Msg_13=environ %1
MS_Msg_14=Délai des images sélectionnées (ms) :
MS_Msg_15=Vitesse (2 = deux fois plus rapide, 0.5 = deux fois plus lente) :
MS_Msg_16=%1 ms
MS_Msg_17=La prise en charge des vidéos n'a pas pu être chargée : ces vidéos n'ont pas pu être lues :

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
RadioGroupSize.Columns=3
CheckBoxRemveAC.Caption=Supprimer le canal alpha
CheckBoxOptimise.Caption=Alléger le fichier
CheckBoxOptimise.Hint=Chaque image n'enregistre que ce qui a changé depuis la précédente : les mêmes images dans un fichier plus petit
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
PM_English.Caption=English
PM_Spanish.Caption=Español
PM_German.Caption=Deutsch
PM_Italian.Caption=Italiano
PM_French.Caption=Français
PM_Chinese.Caption=中文
PM_Japanese.Caption=日本語
PM_SetDelay.Caption=Définir le délai…
PM_Speed.Caption=Vitesse…
PM_Reverse.Caption=Inverser
PM_PingPong.Caption=Aller-retour
BtnCancelSave.Caption=Annuler
BtnAddImages.Hint=Ajouter des images, animations ou vidéos à la liste (Ctrl+O)
BtnDelImages.Hint=Retirer des images de la liste
BtnPlay.Hint=Lire les images cochées comme animation, ou arrêter
BtnSave.Hint=Enregistrer les images cochées en GIF animé (Ctrl+S)
LabelLanguage.Hint=Choisir la langue de la fenêtre
BtnCancelSave.Hint=Arrêter l'enregistrement ; le fichier n'est pas écrit

[FrmAddImage]
Label1.Caption=Comment voulez-vous ajouter les fichiers image ?
RzRadioButton1.Caption=Ajouter à la fin de la liste
RzRadioButton3.Caption=Remplacer les images actuelles
RzRadioButton2.Caption=Insérer ...
BtnOk.Caption=&OK
BtnCancel.Caption=&Annuler
BtnSysClose.Hint=Fermer
LabelFps.Caption=Images par seconde

[FrmPro]
BtnOk.Caption=&OK
BtnSysClose.Hint=Fermer
