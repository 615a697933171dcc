; Vantrel language file: Japanese
; [Messages] holds the message texts; each window's section sets its controls' texts by name
; (Component.Property=Value; a value runs to the end of its line).

[Messages]
MS_Pro_1=ファイル
MS_Pro_2=名前
MS_Pro_3=種類
MS_Pro_4=サイズ
MS_Pro_5=作成日時
MS_Pro_6=アクセス日時
MS_Pro_7=更新日時
MS_Pro_8=画像
MS_Pro_9=幅
MS_Pro_10=高さ
MS_Pro_11=フレーム数
MS_Pro_12=説明
MS_Pro_13=アーティスト
MS_Pro_14=タイトル
MS_Pro_15=コメント
MS_Pro_16=作成者
MS_Pro_17=キーワード
MS_Pro_18=件名
MS_Pro_19=フレーム番号
MS_Pro_20=遅延時間
MS_Opt_Size_1=伸縮
MS_Opt_Size_2=全体
MS_Opt_Size_3=切り抜き
MS_Btn_Play=再生
MS_Btn_Stop=停止
MS_Caption_1=ファイルのプロパティ
MS_MsgTitle_1=確認
MS_MsgTitle_2=Vantrel
MS_Msg_1=リストからすべての画像を削除しますか？
MS_Msg_2=チェックされた画像がありません。アニメーションに使う画像にチェックを付けてから、もう一度保存してください。
MS_Msg_3=チェックした画像をリストから削除しますか？
MS_Msg_4=チェックしていない画像をリストから削除しますか？
MS_Msg_5=この画像のサイズ（GIF ファイルの場合は遅延時間も）を出力設定として使用しますか？
MS_Msg_6=次のファイルを読み込めませんでした：
MS_Msg_7=次のフレームを使用できませんでした：
MS_Msg_8=ファイルを書き込めませんでした：
MS_Msg_9=次のファイルは破損しています。読み取れた部分を追加しました：
MS_Msg_10=選択した画像をリストから削除しますか？
MS_Msg_11=Vantrel を終了しますか？リストの画像は失われます。
MS_Msg_12=%1 を保存しました：%2 フレーム、%3
MS_Msg_13=約 %1
MS_Msg_14=選択した画像の表示時間（ミリ秒）：
MS_Msg_15=速度（2 = 2 倍速、0.5 = 半分の速さ）：
MS_Msg_16=%1 ミリ秒
MS_Msg_17=動画サポートを読み込めなかったため、次の動画を読み込めませんでした：

[FrmVantrel]
LabelLanguage.Caption=>> 言語
BtnSysMinSize.Hint=最小化
BtnSysClose.Hint=閉じる
BtnAddImages.Caption=画像ファイルを追加
BtnDelImages.Caption=画像を削除
CheckBoxShowPrev.Caption=プレビュー
LabelOption.Caption=オプション
LabelWidth.Caption=幅
LabelHeight.Caption=高さ
CheckBoxLockS.Caption=比率固定
LabelDelayTime.Caption=遅延時間
LabelSec.Caption=ミリ秒
RadioGroupSize.Columns=3
CheckBoxRemveAC.Caption=アルファチャンネルを削除
CheckBoxOptimise.Caption=ファイルを小さくする
CheckBoxOptimise.Hint=各フレームには前のフレームから変わった部分だけを保存します：同じ画像のまま、ファイルが小さくなります
CheckBoxDither.Caption=ディザ
CheckBoxDither.Hint=各ピクセルの色の誤差を周囲に分散します（Floyd-Steinberg）：グラデーションが滑らかになり、ファイルは大きくなります
CheckBoxClassic.Caption=従来
CheckBoxClassic.Hint=各フレームに最も近いパレットではなく、以前のバージョンのパレットを使います
LabelBtnSave.Caption=保存
LabelWait.Caption=処理中......
PM_CheckAll.Caption=すべての画像をチェック
PM_CheckSel.Caption=選択した画像をチェック
PM_UncheckAll.Caption=すべての画像のチェックを外す
PM_UncheckSel.Caption=選択した画像のチェックを外す
PM_RemoveChecked.Caption=チェックした画像を削除
PM_RemoveUnchecked.Caption=チェックしていない画像を削除
PM_RemoveAll.Caption=すべての画像を削除
PM_GetSize.Caption=サイズと遅延時間を取得
PM_Properties.Caption=プロパティ
PM_RemoveChecked2.Caption=チェックした画像を削除
PM_RemoveUnchecked2.Caption=チェックしていない画像を削除
PM_RemoveAll2.Caption=すべての画像を削除
PM_English.Caption=English
PM_Spanish.Caption=Español
PM_German.Caption=Deutsch
PM_Italian.Caption=Italiano
PM_French.Caption=Français
PM_Chinese.Caption=中文
PM_Japanese.Caption=日本語
PM_SetDelay.Caption=表示時間を設定…
PM_Speed.Caption=速度…
PM_Reverse.Caption=逆順
PM_PingPong.Caption=往復
BtnCancelSave.Caption=キャンセル
BtnAddImages.Hint=画像、アニメーション、動画をリストに追加 (Ctrl+O)
BtnDelImages.Hint=リストから画像を削除
BtnPlay.Hint=チェックしたフレームをアニメーションとして再生、または停止
BtnSave.Hint=チェックしたフレームをアニメーション GIF として保存 (Ctrl+S)
LabelLanguage.Hint=ウィンドウの言語を選択
BtnCancelSave.Hint=保存を中止します。ファイルは書き込まれません

[FrmAddImage]
Label1.Caption=画像ファイルをどのように追加しますか？
RzRadioButton1.Caption=リストの末尾に追加
RzRadioButton3.Caption=元の画像を置き換える
RzRadioButton2.Caption=挿入位置 ...
BtnOk.Caption=&OK
BtnCancel.Caption=キャンセル(&C)
BtnSysClose.Hint=閉じる
LabelFps.Caption=1 秒あたりのフレーム数

[FrmPro]
BtnOk.Caption=&OK
BtnSysClose.Hint=閉じる
