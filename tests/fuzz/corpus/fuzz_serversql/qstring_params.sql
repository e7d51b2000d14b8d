SELECT :A, q'<it's :B>' FROM T WHERE C = ?/* C */
AND D = :"My D"