; Vantrel language file: English
